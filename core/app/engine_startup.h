#pragma once
// What start-up does for the engine before any window exists.

#include <chrono>
#include <memory>
#include <vector>
#include <string>

#include "state/app_handle.h"
#include "state/app_state.h"
#include "base/result.h"
#include "sync/sync_worker.h"

// The per-user configuration folder: $XDG_CONFIG_HOME (else ~/.config) joined
// with the application identifier. Empty when neither can be resolved.
std::string app_config_folder();

// Something start-up found in a folder that the user must hear about.
struct StartupNotice {
    std::string project_id;
    std::string project_name;
    ProjectState state;
    std::string detail;  // also the notification's text, after the project's name
};

// The ignore block's commit went in and its push failed.
struct StartupPushFailure {
    Project project;
    std::string git_text;
};

struct PreparedEngine {
    std::unique_ptr<AppState> state;
    SyncReceiver receiver;
    std::vector<StartupNotice> notices;
    std::vector<StartupPushFailure> push_failures;
};

// How long start-up waits for the folders' own work before the worker starts;
// a folder still busy (a remote that does not answer) goes on behind it.
inline constexpr std::chrono::seconds kStartupFolderWait{20};

// Loads config.json, sets the commit author, and for every linked folder, each
// on a thread of its own: undoes a pull of ours that was cut off (a notice);
// then, unless the folder waits for its user (a notice for the user's rebase
// or a detached HEAD), puts the script's history file back to HEAD and brings
// the ignore block up to date, queueing an ExpectWrite before it writes
// .gitignore. Queues a Watch for each. The returned state holds the only
// sender once every folder is done.
PreparedEngine prepare_engine(const std::string& config_path,
                              std::chrono::milliseconds folder_wait = kStartupFolderWait);

// Sets each notice's project status and shows it as a notification.
void report_startup_notices(AppState& state, AppHandle& app, const std::vector<StartupNotice>& notices);

// Leaves each project whose ignore block was not pushed "pending", told as
// every failed push is (failure_reports.h). Before the notices, whose
// statuses say more.
void report_startup_push_failures(AppState& state, AppHandle& app, const std::vector<StartupPushFailure>& failures);

// Starts the sync worker on a thread of its own; the handle stops and joins
// it (SyncWorkerThread::stop). Fails with "failed to spawn thread" when the
// system refuses the thread.
Result<std::unique_ptr<SyncWorkerThread>> start_sync_worker(AppState& state, std::shared_ptr<AppHandle> app,
                                                            SyncReceiver receiver);
