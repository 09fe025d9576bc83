#pragma once
// The sync worker: one long-lived thread that takes change events, waits for
// them to go quiet, commits each project's batch, pulls on a timer and starts
// the background fetch. Other threads reach it only through the channel.

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <thread>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "state/app_handle.h"
#include "state/app_state.h"
#include "config/records.h"
#include "sync/pulls.h"
#include "sync/sync_clock.h"
#include "state/sync_msg.h"
#include "watch/watcher.h"

// Where the worker reads the time and how it pauses between turns; tests pass
// a clock they move by hand. Without `sleep`, the pause waits on the channel,
// so a Stop ends it at once while every other message waits for the next turn.
// `now` also stamps the watcher's events, on the watcher's thread.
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

// The rest of the bursts being committed: the pending paths, other than
// `due`, that lie in the linked folder of one of `due` and whose quiet time
// ends within `window` of `now`. One pass of a tool over many files then
// makes one commit, even when a turn falls in the middle of it.
std::vector<std::string> collect_burst_rest(const PendingChanges& pending, const std::vector<std::string>& due,
                                            const std::vector<Project>& projects, std::chrono::milliseconds debounce,
                                            SyncInstant now, std::chrono::milliseconds window);

// How long the worker pauses after a turn: until the first pending path falls
// due in auto mode, never longer than `longest`, never below zero.
std::chrono::milliseconds pause_until_due(const PendingChanges& pending, bool auto_mode,
                                          std::chrono::milliseconds debounce, SyncInstant now,
                                          std::chrono::milliseconds longest);

// Folders of the linked projects, in list order.
std::vector<std::string> collect_project_folders(const std::vector<Project>& projects);

// True for changes the worker never takes in (".DS_Store", an editor's work
// file, the program's own temporary file, or any component in
// IGNORED_COMPONENTS, case-sensitive).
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

    ~SyncWorker();  // joins the background fetch thread

    // One turn: drain, commit what is due, timed pull, background fetch, pause.
    // A Stop drained (or met during the pause) ends the turn at once.
    void run_turn();
    // True once a Stop was taken; no turn does anything after it.
    bool stopped() const { return stopped_; }

    const PendingChanges& pending_changes() const { return pending_changes_; }
    SelfWrites& self_writes() { return self_writes_; }
    bool has_watcher() const { return watcher_ != nullptr; }
    SyncInstant last_pull() const { return last_pull_; }
    SyncInstant last_fetch() const { return last_fetch_; }

private:
    void drain(bool& flush_requested);
    void take_message(SyncMsg& message, bool& flush_requested);
    void pause(std::chrono::milliseconds wait);
    void report_git_notes(const Project& project);
    void take_change(const std::string& path, SyncInstant arrived);
    void note_script_folder_change(const std::string& path);
    // True for a change that finds the content the program said it would write there.
    bool is_own_write(const std::string& path);
    void take_watch(const std::string& folder);
    void queue_what_git_reports(const std::string& folder, bool with_staged);
    // Tells of linked folders that are gone and watches those that are back.
    void look_for_gone_folders(const std::vector<Project>& projects);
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
    std::deque<SyncMsg> held_;  // arrived during the pause, taken in the next drain
    bool stopped_ = false;
    std::thread fetch_thread_;
    std::atomic<bool> stop_fetch_{false};
    std::map<std::string, unsigned> failures_in_a_row_;  // by project folder
    HeldBackPulls held_back_pulls_;
    std::set<std::string, PathLess> gone_folders_;
};

// Runs turns until a Stop.
void sync_thread_loop(AppState& state, std::shared_ptr<AppHandle> app, SyncReceiver rx);

// The worker thread's entry; returns after a Stop, its fetch thread joined.
void sync_worker_thread_entry(AppState& state, std::shared_ptr<AppHandle> app, SyncReceiver rx);

// The running worker thread, for the program's shutdown.
class SyncWorkerThread {
public:
    // Starts the worker; fails with "failed to spawn thread" when the system refuses.
    static Result<std::unique_ptr<SyncWorkerThread>> start(AppState& state, std::shared_ptr<AppHandle> app,
                                                           SyncReceiver rx);
    // Sends Stop and waits at most `bound` for the worker to finish its turn
    // and join its fetch thread; true when the thread was joined. On false it
    // runs on, detached, still using the state and the handle: end the process
    // without destroying them. Later calls answer the first one's result.
    bool stop(std::chrono::milliseconds bound);
    // Stops without a bound if stop was never called.
    ~SyncWorkerThread();

    SyncWorkerThread(const SyncWorkerThread&) = delete;
    SyncWorkerThread& operator=(const SyncWorkerThread&) = delete;

private:
    explicit SyncWorkerThread(AppState& state) : state_(state) {}
    AppState& state_;
    std::thread thread_;
    std::future<void> done_;
    std::optional<bool> joined_;
};
