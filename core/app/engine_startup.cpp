#include "app/engine_startup.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/build_constants.h"
#include "config/config_store.h"
#include "git/git_author.h"
#include "git/git_runner.h"
#include "git/interrupted_rebase.h"
#include "git/unfinished_operation.h"
#include "repo/os_metadata_ignore.h"
#include "state/status_report.h"
#include "sync/failure_reports.h"
#include "sync/sync_worker.h"

std::string app_config_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        return {};
    }
    return base + "/" + kAppIdentifier;
}

namespace {
// What the folder threads share with start-up; kept alive by whichever ends last.
struct FolderWork {
    std::mutex mutex;
    std::condition_variable done_changed;
    size_t done = 0;
    std::vector<StartupNotice> notices;
    std::vector<StartupPushFailure> push_failures;
};

void add_notice(FolderWork& work, StartupNotice notice) {
    std::lock_guard lock(work.mutex);
    work.notices.push_back(std::move(notice));
}

void prepare_folder(const Project& project, FolderWork& work, const SyncSender& tx) {
    // First, so that the restore and the ignore block meet a usable repository.
    if (std::optional<RebaseRecovery> recovery = recover_interrupted_rebase(project.folder))
        add_notice(work, {project.id, project.name, recovery->undone ? ProjectState::Pending : ProjectState::Invalid,
                          recovery->text});
    // Nothing of ours goes into what the user (or a conflict) has under way:
    // the ignore block's commit would land in their rebase or merge, or on a
    // detached HEAD.
    if (FolderHold hold = folder_hold(project.folder); hold != FolderHold::None) {
        if (std::string text = folder_hold_text(hold); !text.empty())
            add_notice(work, {project.id, project.name, ProjectState::Pending, text});
        return;
    }
    run_git(project.folder, {"restore", "--source=HEAD", "--worktree", "--staged", "--", ".quenby/_history.json"});
    // Told before it is written, so the worker knows the block for ours even
    // when this runs on after the watch has begun.
    IgnoreBlockOutcome ignore_block =
        ensure_os_metadata_gitignore(project.folder, [&tx](const std::string& path, const std::string& digest) {
            (void)tx.send(ExpectWrite{path, digest});
        });
    if (ignore_block.push_failure) {
        std::lock_guard lock(work.mutex);
        work.push_failures.push_back({project, *ignore_block.push_failure});
    }
}
}  // namespace

PreparedEngine prepare_engine(const std::string& config_path, std::chrono::milliseconds folder_wait) {
    Config config = load_config(config_path);
    set_git_author(config.preferences.owner_name, config.preferences.owner_email);

    auto [start_sender, receiver] = make_channel<SyncMsg>();
    // One thread per folder: a remote that never answers holds up its own
    // folder only, never the others or the worker.
    auto work = std::make_shared<FolderWork>();
    size_t started = 0;
    for (const Project& project : config.projects) {
        if (project.folder.empty()) continue;
        try {
            std::thread([project, work, tx = std::optional<SyncSender>(start_sender)]() mutable {
                prepare_folder(project, *work, *tx);
                // Gone before the thread counts as done, so that once every
                // folder is, the state's sender is the only one.
                tx.reset();
                std::lock_guard lock(work->mutex);
                ++work->done;
                work->done_changed.notify_all();
            }).detach();
            ++started;
        } catch (const std::system_error&) {
            prepare_folder(project, *work, start_sender);
        }
    }
    std::vector<StartupNotice> notices;
    std::vector<StartupPushFailure> push_failures;
    {
        std::unique_lock lock(work->mutex);
        work->done_changed.wait_for(lock, folder_wait, [&] { return work->done == started; });
        notices = work->notices;
        push_failures = work->push_failures;
    }

    for (const Project& project : config.projects)
        if (!project.folder.empty()) start_sender.send(Watch{project.folder});
    SyncSender state_sender = start_sender;
    auto state = std::make_unique<AppState>(config_path, std::move(config), std::move(state_sender));
    // start_sender goes out of scope here, so besides the threads of folders
    // still being prepared the state's sender is the only one left.
    return {std::move(state), std::move(receiver), std::move(notices), std::move(push_failures)};
}

void report_startup_notices(AppState& state, AppHandle& app, const std::vector<StartupNotice>& notices) {
    for (const StartupNotice& notice : notices) {
        set_project_status(state, app, notice.project_id, notice.state, notice.detail);
        notify_user(app, notice.project_name + ": " + notice.detail);
    }
}

void report_startup_push_failures(AppState& state, AppHandle& app, const std::vector<StartupPushFailure>& failures) {
    for (const StartupPushFailure& failure : failures) {
        std::string detail = report_push_failure(state, app, failure.project, failure.git_text);
        set_project_status(state, app, failure.project.id, ProjectState::Pending, detail);
    }
}

Result<std::unique_ptr<SyncWorkerThread>> start_sync_worker(AppState& state, std::shared_ptr<AppHandle> app,
                                                            SyncReceiver receiver) {
    return SyncWorkerThread::start(state, std::move(app), std::move(receiver));
}
