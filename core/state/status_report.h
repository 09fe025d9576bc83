#pragma once
// Per-project status cache, the `status` event and desktop notifications.

#include <string>
#include <string_view>
#include <vector>

#include "state/app_handle.h"
#include "state/app_state.h"

// How a detail begins when the commit went in and the push did not: the
// project's edits then wait to be pushed.
inline constexpr std::string_view kPushSkippedDetail = "Committed (push skipped)";

// Stores the status (replacing any former one), then, once the lock is
// released, hands it to the handle and emits `status` with the state.
void set_project_status(AppState& state, AppHandle& app, const std::string& id, ProjectState status,
                        const std::string& detail);

// Every stored status, in no particular order.
std::vector<ProjectStatus> project_statuses(AppState& state);

// One notification titled with the product name; failures are swallowed.
void notify_user(AppHandle& app, const std::string& body);
