#pragma once
// The sync worker: one long-lived thread that takes change events, waits for
// them to go quiet, commits each project's batch, pulls on a timer and starts
// the background fetch. Other threads reach it only through the channel.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/app_handle.h"
#include "state/app_state.h"
#include "config/records.h"
#include "sync/sync_clock.h"
#include "state/sync_msg.h"
#include "watch/watcher.h"

// Where the worker reads the time and how it pauses between turns; tests pass
// a clock they move by hand.
struct WorkerClock {
    std::function<SyncInstant()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    static WorkerClock steady();
};

// `debounce_ms` clamped to 30 s .. 600 s.
std::chrono::milliseconds debounce_duration(const Preferences& preferences);

// The paths that are due: all of them on a flush, else in auto mode those
// quiet for at least `debounce`; `pending` itself is left alone.
std::vector<std::string> collect_due_changes(const PendingChanges& pending, bool flush_requested, bool auto_mode,
                                             std::chrono::milliseconds debounce, SyncInstant now);

// Folders of the linked projects, in list order.
std::vector<std::string> collect_project_folders(const std::vector<Project>& projects);

// True for changes the worker never takes in (".DS_Store", an editor's work
// file, or any component in IGNORED_COMPONENTS, case-sensitive).
bool is_ignored_change(const std::string& path);

// Creates the recursive watcher; replaceable so tests can count or refuse.
using WatcherFactory = std::function<Result<std::unique_ptr<RecursiveWatcher>>(WatchHandler)>;
// The platform's watcher with its default settings.
WatcherFactory default_watcher_factory();

// State kept across turns, owned by the worker thread. `state` must outlive
// the worker; the fetch thread keeps its own reference to `app`.
class SyncWorker {
public:
    SyncWorker(AppState& state, std::shared_ptr<AppHandle> app, SyncReceiver rx, WorkerClock clock = WorkerClock::steady(),
               WatcherFactory make_watcher = default_watcher_factory());

    // One turn: drain, commit what is due, timed pull, background fetch, pause.
    void run_turn();

    const PendingChanges& pending_changes() const { return pending_changes_; }
    SelfWrites& self_writes() { return self_writes_; }
    bool has_watcher() const { return watcher_ != nullptr; }
    SyncInstant last_pull() const { return last_pull_; }
    SyncInstant last_fetch() const { return last_fetch_; }

private:
    void drain(bool& flush_requested);
    void take_change(const std::string& path);
    void take_watch(const std::string& folder);
    void queue_what_git_reports(const std::string& folder);
    void commit_due(const std::vector<std::string>& due, const std::vector<Project>& projects,
                    std::chrono::milliseconds debounce);
    // Puts paths back into `pending_changes`, due `pause` from now.
    void keep_pending(const std::vector<std::string>& paths, std::chrono::milliseconds pause,
                      std::chrono::milliseconds debounce);
    void start_fetch_if_due(const std::vector<Project>& projects, SyncInstant now);

    AppState& state_;
    std::shared_ptr<AppHandle> app_;
    SyncReceiver rx_;
    WorkerClock clock_;
    WatcherFactory make_watcher_;
    PendingChanges pending_changes_;
    SelfWrites self_writes_;
    std::unique_ptr<RecursiveWatcher> watcher_;
    SyncInstant last_pull_;
    SyncInstant last_fetch_;
    std::map<std::string, unsigned> failures_in_a_row_;  // by project folder
};

// Runs turns for ever.
[[noreturn]] void sync_thread_loop(AppState& state, std::shared_ptr<AppHandle> app, SyncReceiver rx);

// The worker thread's entry; never returns.
[[noreturn]] void sync_worker_thread_entry(AppState& state, std::shared_ptr<AppHandle> app, SyncReceiver rx);
