#pragma once
// What start-up does for the engine before any window exists.

#include <memory>
#include <string>

#include "state/app_handle.h"
#include "state/app_state.h"
#include "base/result.h"

// The per-user configuration folder: $XDG_CONFIG_HOME (else ~/.config) joined
// with the application identifier. Empty when neither can be resolved.
std::string app_config_folder();

struct PreparedEngine {
    std::unique_ptr<AppState> state;
    SyncReceiver receiver;
};

// Loads config.json, sets the commit author, and for every linked folder puts
// the script's history file back to HEAD, brings the ignore block up to date
// and queues a Watch. The returned state holds the only sender.
PreparedEngine prepare_engine(const std::string& config_path);

// Starts the sync worker on a thread of its own that is never joined.
// Fails with "failed to spawn thread" when the system refuses the thread.
Outcome start_sync_worker(AppState& state, std::shared_ptr<AppHandle> app, SyncReceiver receiver);
