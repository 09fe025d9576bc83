/*
 * Plain value records passed between the config store, the JSON forms and the project lookup. The
 * initial values in Preferences and Project matter beyond construction: the JSON readers leave
 * them in place for absent optional fields, and a default Config serves when no stored one can be
 * used. Equality compares member by member.
 */
#pragma once
// The program's records. Plain values; JSON forms live in json_forms.h.

#include <cstdint>
#include <string>
#include <vector>

#include "config/project_state.h"

// A further mode would be written as "auto" until sync_mode_name knows it.
enum class SyncMode { Auto, Manual };

// The debounce every reader of the preferences keeps within, and the shortest
// time between timed pulls.
inline constexpr std::uint64_t MIN_DEBOUNCE_MS = 30000;
inline constexpr std::uint64_t MAX_DEBOUNCE_MS = 600000;
// In seconds, while the debounce bounds are in milliseconds.
inline constexpr std::uint64_t MIN_PULL_INTERVAL_SECS = 60;

struct Preferences {
    // Five minutes, inside the bounds above; the pull interval below is the same time in seconds.
    std::uint64_t debounce_ms = 300000;
    std::uint64_t pull_interval_secs = 300;
    bool run_on_startup = true;
    SyncMode sync_mode = SyncMode::Auto;
    std::string invoke_url;
    std::string owner_name;
    std::string owner_email;
    bool operator==(const Preferences&) const = default;
};

struct Project {
    std::string id;
    std::string name;
    std::string folder;  // empty while the project is not linked
    std::string github_repo;
    bool team = false;
    // Optional in config.json and empty when absent; project_matches_id accepts it in place of id.
    std::string cloud_project_id;
    bool operator==(const Project&) const = default;
};

struct Config {
    Preferences preferences;
    // The order matters, since lookups by id take the first match.
    std::vector<Project> projects;
    bool operator==(const Config&) const = default;
};

struct ProjectStatus {
    std::string id;
    ProjectState state = ProjectState::Synced;
    std::string detail;
    bool operator==(const ProjectStatus&) const = default;
};

struct SyncResult {
    std::string id;
    std::string cloud_project_id;
    bool ok = false;
    std::string detail;
    bool operator==(const SyncResult&) const = default;
};

struct Indicator {
    std::string id;
    std::string cloud_project_id;
    bool push = false;
    bool pull = false;
    bool operator==(const Indicator&) const = default;
};

struct HistoryEntry {
    std::string sha;
    std::string author;
    std::string email;
    std::string timestamp;
    std::string summary;
    std::vector<std::string> files;
    bool operator==(const HistoryEntry&) const = default;
};

struct ConflictSide {
    std::string label;
    std::string commit;
    std::string message;
    std::string text;
    bool operator==(const ConflictSide&) const = default;
};

struct ConflictFile {
    std::string path;
    ConflictSide mine;
    ConflictSide theirs;
    bool operator==(const ConflictFile&) const = default;
};
