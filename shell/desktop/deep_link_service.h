#pragma once
// Deep links: the x-scheme-handler registration for the current user and the
// links the program was started with.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

inline constexpr const char* kDeepLinkEntryName = "quenby-dade-handler.desktop";

// The handler's desktop entry: starts `program` with the link as its one argument.
std::string deep_link_entry_text(const std::string& program, const std::vector<std::string>& schemes);

// `existing` (a mimeapps.list, possibly empty) with `entry` as the default for
// each `mime_types`, every other line kept in place.
std::string mimeapps_with_defaults(const std::string& existing, const std::vector<std::string>& mime_types,
                                   const std::string& entry);

// Writes the entry into $XDG_DATA_HOME/applications and makes it the default
// in $XDG_CONFIG_HOME/mimeapps.list. False when a file could not be written.
bool register_deep_link_schemes(const std::string& program, const std::vector<std::string>& schemes);

// The arguments that are links of one of `schemes`, in order; nothing when
// there are none (what the page's get_current receives).
std::optional<std::vector<std::string>> deep_links_from_arguments(const std::vector<std::string>& arguments,
                                                                 const std::vector<std::string>& schemes);

// The deep-link schemes of the plugin configuration ("deep-link" -> "desktop" -> "schemes").
std::vector<std::string> deep_link_schemes(const nlohmann::json& plugin_config);
