#pragma once
// JSON forms of the records: the pretty text of config.json, the compact
// forms of command results, and the readers.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/records.h"
#include "base/result.h"

// The exact text of config.json (two-space indent, no final newline). Keys in
// field order; only quote, backslash and control characters are escaped. Here
// as in the compact forms, bytes that are not UTF-8 are written as U+FFFD.
std::string config_to_pretty_text(const Config& config);

// Compact command results ("[]" for an empty list).
std::string to_compact_json(const Preferences& preferences);
std::string to_compact_json(const std::vector<Project>& projects);
std::string to_compact_json(const std::vector<ProjectStatus>& statuses);
std::string to_compact_json(const std::vector<SyncResult>& results);
std::string to_compact_json(const std::vector<Indicator>& indicators);
std::string to_compact_json(const std::vector<HistoryEntry>& entries);
std::string to_compact_json(const std::vector<ConflictFile>& conflicts);

// Strict reader of config.json: one JSON value, no byte order mark, repeated
// keys and non-integral numbers fail. The error text is one phrase for the user
// (a syntax error with its line and column).
Result<Config> config_from_config_text(std::string_view text);

// Readers of the set_preferences argument, from an already parsed value. A
// failure carries one sentence naming the problem, the value or key, and what
// was expected (no position). The object reader checks members in byte order
// of their keys, then the required fields in field order.
Result<Preferences> preferences_from_json_object(const nlohmann::json& object);
Result<Preferences> preferences_from_json_array(const nlohmann::json& array);

// The readers' wording for a value of the wrong JSON type, e.g.
// "invalid type: string \"true\", expected a boolean".
std::string json_invalid_type_text(const nlohmann::json& value, const char* expected);
