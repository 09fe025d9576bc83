#pragma once
// A linked folder that waits for its user (folder_hold) before any commit
// cycle or pull of ours, and telling the user so once.

#include <optional>
#include <string>

#include "state/app_handle.h"
#include "state/app_state.h"

// Nothing when the folder may sync. Otherwise the detail its status holds:
// for a hold of the user's making its sentence, set as a "pending" status and
// notified once for as long as that status stands (a retry finds it set); for
// an operation under way, whatever the status says already (a conflict).
std::optional<std::string> folder_waits(AppState& state, AppHandle& app, const Project& project);
