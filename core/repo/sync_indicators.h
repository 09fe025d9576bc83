#pragma once
// Whether a sync would send local work (push) or bring upstream commits (pull),
// for every linked project. Read-only: runs git, changes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/commit_count.h"  // parse_commit_count, long declared here
#include "state/app_state.h"
#include "config/records.h"

// One indicator per project with a folder, in configuration order, from one
// copy of the project list: the config lock is not held while git runs (one
// git process per linked project), so the panel's other commands go on.
std::vector<Indicator> sync_indicators(AppState& state);

// The same for a given list of projects; takes no lock.
std::vector<Indicator> collect_sync_indicators(const std::vector<Project>& projects);

// (push, pull) for one working tree. push: uncommitted or untracked changes, or
// commits ahead of the upstream; pull: commits behind it as of the last fetch.
// A failing git command counts as no; a missing folder gives (false, false).
std::pair<bool, bool> git_indicator_probe(const std::string& folder);
