#pragma once
// The timed pull of the worker, the manual sync, and how a failed pull is told.

#include <map>
#include <string>
#include <vector>

#include "state/app_handle.h"
#include "base/paths.h"
#include "state/app_state.h"
#include "sync/sync_clock.h"

struct PullFailure {
    ProjectState state;  // Invalid, Conflict or Pending
    std::string detail;
    bool notify = false;  // true for a conflict: see conflict_notification
    bool operator==(const PullFailure&) const = default;
};

// Classifies git's failure text by its lower-cased content: "not a git
// repository" wins over "conflict"; anything else is "pending" with the text.
PullFailure classify_pull_failure(const std::string& text);

// The notification body for a conflict in the named project.
std::string conflict_notification(const std::string& project_name);

// Timed pull passes in a row that pending edits have held back, by folder.
using HeldBackPulls = std::map<std::string, unsigned, PathLess>;

// Pending edits hold a folder's timed pull back this many passes in a row at
// most, so a file rewritten every few seconds (an editor's workspace file)
// cannot keep a teammate's commits out; the next pull runs, and its autostash
// sets the edits aside and puts them back.
inline constexpr unsigned kMaxHeldBackPulls = 3;

// Pulls every linked folder that has no pending path of its own (one that the
// folder owns, component-wise, rather than a linked folder nested in it) or
// has been held back kMaxHeldBackPulls passes in a row; counts the passes in
// `held_back`, and a pull that runs clears its folder's count. Sets each
// pulled project's status and emits `history` after a good pull. After a
// good pull (here and in sync_now) a branch ahead of its upstream is pushed;
// a push that fails leaves the project "pending" with "Committed (push
// skipped): " and git's reason. A failed pull that is no conflict, and a push
// that fails, may notify (FailureNotices). Holds no lock while git runs.
void run_timed_pull(AppState& state, AppHandle& app, const std::vector<Project>& projects,
                    const PendingChanges& pending_changes, HeldBackPulls& held_back);
// The same as a first pass: any pending path of a folder holds its pull back.
void run_timed_pull(AppState& state, AppHandle& app, const std::vector<Project>& projects,
                    const PendingChanges& pending_changes);

// Pulls every linked folder in list order, one result each, then sends SyncNow
// and emits `status` "synced". Never fails; failures live in the results.
std::vector<SyncResult> sync_now(AppState& state, AppHandle& app);
