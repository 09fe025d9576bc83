#pragma once
// The timed pull of the worker, the manual sync, and how a failed pull is told.

#include <string>
#include <vector>

#include "state/app_handle.h"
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

// Pulls every linked folder that has no pending path under it (component-wise);
// sets each pulled project's status and emits `history` after a good pull.
// After a good pull (here and in sync_now) a branch ahead of its upstream is
// pushed; a push that fails makes the detail "Committed (push skipped)".
// Holds no lock while git runs.
void run_timed_pull(AppState& state, AppHandle& app, const std::vector<Project>& projects,
                    const PendingChanges& pending_changes);

// Pulls every linked folder in list order, one result each, then sends SyncNow
// and emits `status` "synced". Never fails; failures live in the results.
std::vector<SyncResult> sync_now(AppState& state, AppHandle& app);
