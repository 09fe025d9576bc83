#pragma once
// Every push of the engine, and how failing pushes and pulls reach the user:
// the detail of a push that did not go through, and the notifications that
// FailureNotices calls for.

#include <optional>
#include <string>

#include "state/app_handle.h"
#include "state/app_state.h"

struct PushOutcome {
    bool pushed = false;
    // "Pushed", or "Committed (push skipped): " and git's reason in one line.
    std::string detail;
};

// Runs "push" in the project's folder; a failure is counted for the folder.
PushOutcome push_project(AppState& state, AppHandle& app, const Project& project);

// Pushes when HEAD holds commits its upstream lacks, or when git cannot tell
// (no upstream: the push says why); nothing when all is pushed, which ends
// the folder's failing pushes as a push would, or when there is no commit yet.
std::optional<PushOutcome> push_if_ahead(AppState& state, AppHandle& app, const Project& project);

// A push that failed elsewhere (the ignore block's), counted like the others;
// returns the detail for it.
std::string report_push_failure(AppState& state, AppHandle& app, const Project& project, const std::string& git_text);

// A pull that failed without a conflict, counted for the folder.
void report_failed_pull(AppState& state, AppHandle& app, const Project& project, const std::string& git_text);
void report_good_pull(AppState& state, const Project& project);
