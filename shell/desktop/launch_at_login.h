#pragma once
// Launch at login through an XDG autostart entry.

#include <string>

// $XDG_CONFIG_HOME/autostart/<identifier>.desktop; empty when no folder resolves.
std::string autostart_entry_path(const std::string& identifier);

// The entry that starts `program` (an absolute path) with no arguments.
std::string autostart_entry_text(const std::string& program);

// On: writes the entry (replacing an older one). Off: removes it. False on failure.
bool set_launch_at_login(const std::string& identifier, const std::string& program, bool enabled);
bool launch_at_login_enabled(const std::string& identifier);
