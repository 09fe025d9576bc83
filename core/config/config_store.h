#pragma once
// config.json: read once at start-up, rewritten whole after every change.

#include <optional>
#include <string>

#include "config/records.h"

Config default_config();

// The stored Config, or the defaults when the file is missing or unusable.
// debounce_ms is clamped into 30000..600000; nothing is written.
Config load_config(const std::string& path);

// Why the file at `path` cannot serve as a Config (then load_config gave the
// defaults and save_config keeps it aside); nothing when it can, or when there
// is no file.
std::optional<std::string> config_unreadable_reason(const std::string& path);

// What the user is told at start when that is so: "Could not read <path>
// (<reason>); it will be kept aside as <path>.unreadable at the first save."
std::optional<std::string> config_unreadable_notice(const std::string& path);

// Writes the pretty form atomically. Failures are silent. An existing file that
// cannot be read as a Config is first kept aside as "<path>.unreadable".
void save_config(const std::string& path, const Config& config);
