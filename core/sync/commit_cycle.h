#pragma once
// One project's batch of quiet edits turned into a pushed commit.

#include <optional>
#include <string>
#include <vector>

#include "state/app_handle.h"
#include "state/app_state.h"
#include "sync/sync_clock.h"

// How a cycle ended: reported as done (committed, or nothing to commit, with
// any path git refused or that is too large set apart and told), or failed on
// the error path, after which its paths are worth another try.
enum class CycleEnd { Done, Failed };

// `retry`: the folder's last cycle failed. A failure that the project's status
// already shows is then not notified again, so a lasting one is told once.
CycleEnd run_commit_cycle(AppState& state, AppHandle& app, const Project& project, const std::vector<std::string>& batch,
                          SelfWrites& self_writes, bool retry = false);

// The path relative to the folder with "/" separators, when it lies under the
// folder and ends in ".md" (case-sensitive).
std::optional<std::string> relative_markdown_path(const std::string& path, const std::string& folder);
