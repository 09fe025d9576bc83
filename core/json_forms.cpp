// STUB: replaced by the JSON forms.
#include "json_forms.h"

// The writers answer fixed text whatever they are given: "{}" for a single object and "[]" for a
// list, so the result parses as JSON of the expected outer kind.
std::string config_to_pretty_text(const Config&) { return "{}"; }
std::string to_compact_json(const Preferences&) { return "{}"; }
std::string to_compact_json(const std::vector<Project>&) { return "[]"; }
std::string to_compact_json(const std::vector<ProjectStatus>&) { return "[]"; }
std::string to_compact_json(const std::vector<SyncResult>&) { return "[]"; }
std::string to_compact_json(const std::vector<Indicator>&) { return "[]"; }
std::string to_compact_json(const std::vector<HistoryEntry>&) { return "[]"; }
std::string to_compact_json(const std::vector<ConflictFile>&) { return "[]"; }
// The readers do not look at their input; each returns a failure, so callers must handle the error
// path.
Result<Config> config_from_config_text(std::string_view) { return Result<Config>::failure("stub"); }
Result<Preferences> preferences_from_json_object(const nlohmann::json&) { return Result<Preferences>::failure("stub"); }
Result<Preferences> preferences_from_json_array(const nlohmann::json&) { return Result<Preferences>::failure("stub"); }
