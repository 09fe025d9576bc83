#pragma once
// The last commits of one project's folder with their changed files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/app_state.h"
#include "config/records.h"

// Up to 40 entries, newest first. With an id, the first project whose id or
// cloud id matches; without, the first project. No such project, an unlinked
// one, or a failing git gives an empty list, never an error. The config lock
// is held only to find the folder, not while git runs.
std::vector<HistoryEntry> project_history(AppState& state, const std::optional<std::string>& id);

// Reads `git log --pretty=format:%H%x1f%an%x1f%ae%x1f%aI%x1f%s --name-only`
// output: a line with U+001F starts a commit (five or more fields; the subject
// keeps any further separators), an empty line ends it, other lines are its
// files. Lines before any commit are dropped; nothing is trimmed but one CR before LF.
std::vector<HistoryEntry> parse_history_log(std::string_view output);
