#pragma once
// The timed pull of the worker, the manual sync, and how a failed pull is told.

#include <map>
#include <string>
#include <vector>

#include "app_handle.h"
#include "app_state.h"
#include "sync_clock.h"
#include "paths.h"

struct PullFailure {
    std::string state;   // "invalid", "conflict" or "pending"
    std::string detail;
    bool notify = false;
};

PullFailure classify_pull_failure(const std::string& text);

// Pulls every linked folder that has no pending path under it.
void run_timed_pull(AppState& state, AppHandle& app, const std::vector<Project>& projects,
                    const PendingChanges& pending_changes);

// Pulls every linked folder, then asks the worker to commit what is pending.
std::vector<SyncResult> sync_now(AppHandle& app, AppState& state);
