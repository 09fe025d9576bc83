#include "sync/sync_worker.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <variant>

#include <QLoggingCategory>

#include "base/atomic_file.h"
#include "base/bounded_join.h"
#include "sync/background_fetch.h"
#include "sync/commit_cycle.h"
#include "sync/folder_presence.h"
#include "sync/folder_waits.h"
#include "base/file_digest.h"
#include "config/projects_lookup.h"
#include "git/git_runner.h"
#include "watch/ignored_paths.h"
#include "base/paths.h"
#include "sync/pulls.h"
#include "git/stale_index_lock.h"
#include "state/status_report.h"
#include "sync/watch_events.h"

Q_LOGGING_CATEGORY(lcWorker, "quenby.core.worker", QtWarningMsg)

namespace {
using namespace std::chrono_literals;

constexpr auto kPause = 1000ms;
// A burst's paths that fall due this much after its first are committed with it.
constexpr auto kBurstWindow = 1000ms;
// A failed cycle's paths come back after this, doubled with each failure in a
// row of the same folder, up to the cap: a lock or a full disk passes, and a
// lasting fault does not fill the user's notifications every turn.
constexpr auto kFirstRetryPause = 15000ms;
constexpr auto kMaxRetryPause = 600000ms;
// How often a folder that waits for its user (a rebase, a merge, a detached
// HEAD) is looked at again.
constexpr auto kUnfinishedRecheck = 10000ms;
constexpr std::int64_t kFetchPeriodSecs = 60;

// Whole seconds from `then` to `now`; the timers compare only these.
std::int64_t whole_seconds(SyncInstant then, SyncInstant now) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
}

bool at_least(std::int64_t elapsed, std::uint64_t period) {
    return elapsed >= 0 && static_cast<std::uint64_t>(elapsed) >= period;
}

bool has_script_component(const std::string& path) {
    auto parts = path_components(path);
    return std::find(parts.begin(), parts.end(), SCRIPT_FOLDER_NAME) != parts.end();
}
}  // namespace

WorkerClock WorkerClock::steady() {
    return {[] { return std::chrono::steady_clock::now(); }, nullptr};
}

WatcherFactory default_watcher_factory() {
    return [](WatchHandler handler) { return create_recursive_watcher(std::move(handler)); };
}

std::chrono::milliseconds debounce_duration(const Preferences& preferences) {
    return std::chrono::milliseconds(std::clamp(preferences.debounce_ms, MIN_DEBOUNCE_MS, MAX_DEBOUNCE_MS));
}

std::vector<std::string> collect_due_changes(const PendingChanges& pending, bool flush_requested, bool auto_mode,
                                             std::chrono::milliseconds debounce, SyncInstant now) {
    std::vector<std::string> due;
    for (const auto& [path, last_event] : pending)
        if (flush_requested || (auto_mode && now - last_event >= debounce)) due.push_back(path);
    return due;
}

std::vector<std::string> collect_burst_rest(const PendingChanges& pending, const std::vector<std::string>& due,
                                            const std::vector<Project>& projects, std::chrono::milliseconds debounce,
                                            SyncInstant now, std::chrono::milliseconds window) {
    std::set<size_t> folders;
    for (const auto& path : due)
        if (std::optional<PathOwner> owner = owning_project(projects, path)) folders.insert(owner->index);
    std::vector<std::string> rest;
    if (folders.empty()) return rest;
    for (const auto& [path, last_event] : pending) {
        // Those already due are in `due`.
        const auto left = last_event + debounce - now;
        if (left <= SyncInstant::duration::zero() || left > window) continue;
        std::optional<PathOwner> owner = owning_project(projects, path);
        if (owner && folders.count(owner->index)) rest.push_back(path);
    }
    return rest;
}

std::chrono::milliseconds pause_until_due(const PendingChanges& pending, bool auto_mode,
                                          std::chrono::milliseconds debounce, SyncInstant now,
                                          std::chrono::milliseconds longest) {
    if (!auto_mode || pending.empty()) return longest;
    SyncInstant first = pending.begin()->second;
    for (const auto& [path, last_event] : pending) first = std::min(first, last_event);
    const auto left = first + debounce - now;
    if (left <= SyncInstant::duration::zero()) return 0ms;
    // Rounded up: waking a moment early would find nothing due and pause again.
    return std::min(longest, std::chrono::ceil<std::chrono::milliseconds>(left));
}

std::vector<std::string> collect_project_folders(const std::vector<Project>& projects) {
    std::vector<std::string> folders;
    for (const auto& project : projects)
        if (!project.folder.empty()) folders.push_back(project.folder);
    return folders;
}

bool is_ignored_change(const std::string& path) {
    // Byte comparison: a component that is not valid UTF-8 can equal none of these ASCII names.
    auto parts = path_components(path);
    if (!parts.empty() && (parts.back() == IGNORED_FILE_NAME || is_editor_work_file(parts.back()) ||
                           is_own_temporary_name(parts.back())))
        return true;
    return std::any_of(parts.begin(), parts.end(), is_ignored_dir_name);
}

SyncWorker::SyncWorker(AppState& state, std::shared_ptr<AppHandle> app, SyncReceiver rx, WorkerClock clock,
                       WatcherFactory make_watcher)
    : state_(state), app_(std::move(app)), rx_(std::move(rx)), clock_(std::move(clock)),
      make_watcher_(std::move(make_watcher)) {
    SyncInstant start = clock_.now();
    last_pull_ = start;
    // Back-dated so the first turn fetches. The steady clock's epoch is no
    // limit (it may be boot, seconds before a launch at login); only the end
    // of its range is.
    last_fetch_ = start >= SyncInstant::min() + 61s ? start - 61s : start;
}

SyncWorker::~SyncWorker() {
    stop_fetch_.store(true);
    if (fetch_thread_.joinable()) fetch_thread_.join();
}

void SyncWorker::run_turn() {
    if (stopped_) return;
    bool flush_requested = false;
    drain(flush_requested);
    if (stopped_) return;

    Preferences preferences;
    std::vector<Project> projects;
    {
        auto config = state_.config.lock();
        preferences = config->preferences;
        projects = config->projects;
    }
    bool auto_mode = preferences.sync_mode == SyncMode::Auto;
    look_for_gone_folders(projects);

    const std::chrono::milliseconds debounce = debounce_duration(preferences);
    const SyncInstant taken_at = clock_.now();
    std::vector<std::string> due = collect_due_changes(pending_changes_, flush_requested, auto_mode, debounce, taken_at);
    if (auto_mode && !flush_requested && !due.empty()) {
        std::vector<std::string> rest =
            collect_burst_rest(pending_changes_, due, projects, debounce, taken_at, kBurstWindow);
        due.insert(due.end(), rest.begin(), rest.end());
    }
    for (const auto& path : due) pending_changes_.erase(path);
    if (!due.empty()) commit_due(due, projects, debounce);

    if (auto_mode) {
        SyncInstant now = clock_.now();
        if (at_least(whole_seconds(last_pull_, now), std::max(preferences.pull_interval_secs, MIN_PULL_INTERVAL_SECS))) {
            last_pull_ = now;
            run_timed_pull(state_, *app_, projects, pending_changes_, held_back_pulls_);
            for (const Project& project : projects)
                if (!project.folder.empty()) report_git_notes(project);
        }
    }

    start_fetch_if_due(projects, clock_.now());
    pause(pause_until_due(pending_changes_, auto_mode, debounce, clock_.now(), kPause));
}

void SyncWorker::pause(std::chrono::milliseconds wait) {
    if (clock_.sleep) return clock_.sleep(wait);
    auto deadline = std::chrono::steady_clock::now() + wait;
    SyncMsg message;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return;
        RecvStatus got = rx_.recv_for(message, left);
        if (got == RecvStatus::Disconnected) {
            // Nobody can send a Stop any more; keep the rhythm.
            std::this_thread::sleep_until(deadline);
            return;
        }
        if (got != RecvStatus::Item) continue;
        if (std::holds_alternative<Stop>(message)) {
            stopped_ = true;
            return;
        }
        // Someone asked for a sync and waits for it (the panel's Sync, the
        // tray's Sync Now): take it now rather than at the end of the second.
        const bool asked = std::holds_alternative<SyncNow>(message);
        held_.push_back(std::move(message));
        if (asked) return;
    }
}

void SyncWorker::drain(bool& flush_requested) {
    while (!held_.empty() && !stopped_) {
        SyncMsg message = std::move(held_.front());
        held_.pop_front();
        take_message(message, flush_requested);
    }
    SyncMsg message;
    // An empty and a disconnected channel both end the drain; the worker outlives its senders.
    while (!stopped_ && rx_.try_recv(message) == RecvStatus::Item) take_message(message, flush_requested);
}

void SyncWorker::take_message(SyncMsg& message, bool& flush_requested) {
    std::visit(
        [&](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Changed>) {
                take_change(m.path, m.arrived.value_or(clock_.now()));
            } else if constexpr (std::is_same_v<M, Watch>) {
                take_watch(m.folder);
            } else if constexpr (std::is_same_v<M, Unwatch>) {
                if (watcher_) watcher_->unwatch(m.folder);
            } else if constexpr (std::is_same_v<M, SyncNow>) {
                flush_requested = true;
            } else if constexpr (std::is_same_v<M, Rescan>) {
                // The watcher saw these happen and lost them: taken as it would have.
                queue_what_git_reports(m.folder, true);
            } else if constexpr (std::is_same_v<M, ExpectWrite>) {
                self_writes_[m.path] = m.sha256_hex;
            } else {
                static_assert(std::is_same_v<M, Stop>);
                stopped_ = true;
            }
        },
        message);
}

// A run that had to recover (a stale lock removed) says so after whatever
// the cycle or pull set, so the user sees why the folder came unstuck.
void SyncWorker::report_git_notes(const Project& project) {
    std::vector<std::string> notes = take_git_notes(project.folder);
    if (notes.empty()) return;
    ProjectStatus current;
    {
        auto statuses = state_.statuses.lock();
        if (auto found = statuses->find(project.id); found != statuses->end()) current = found->second;
    }
    std::string detail = current.detail;
    for (const std::string& note : notes) detail += (detail.empty() ? "" : " ") + note;
    set_project_status(state_, *app_, project.id, current.state, detail);
}

void SyncWorker::take_change(const std::string& path, SyncInstant arrived) {
    if (is_ignored_change(path)) return;
    if (has_script_component(path)) return note_script_folder_change(path);
    if (is_own_write(path)) return;
    pending_changes_[path] = arrived;
}

void SyncWorker::note_script_folder_change(const std::string& path) {
    // The script's folder goes in with every batch and never starts a cycle of
    // its own, so its changes (mostly the script's and the cycle's own writes,
    // each of which the watcher reports several times) are never pending and
    // never hold back a pull.
    if (auto digest = file_sha256_hex(path)) self_writes_[path] = *digest;
}

bool SyncWorker::is_own_write(const std::string& path) {
    auto expected = self_writes_.find(path);
    if (expected == self_writes_.end()) return false;
    std::optional<std::string> digest = file_sha256_hex(path);
    // Every event of the one write finds its content, and so does a save that
    // changes nothing; anything else is the user's, and from then on the file is theirs.
    if (digest && *digest == expected->second) return true;
    self_writes_.erase(expected);
    return false;
}

void SyncWorker::take_watch(const std::string& folder) {
    if (!watcher_) {
        // The handler only needs `tx`, which lives in the state that outlives the watcher.
        Locked<SyncSender>& tx = state_.tx;
        auto created = make_watcher_([&tx, now = clock_.now](const WatchResult& result) { on_watch_event(tx, result, now); });
        if (!created.ok()) {
            qCDebug(lcWorker) << "watcher not created:" << created.error.c_str();
            queue_what_git_reports(folder, false);
            return;
        }
        watcher_ = std::move(*created.value);
    }
    Outcome watched = watcher_->watch(folder);
    if (!watched.ok) qCDebug(lcWorker) << "not watching" << folder.c_str() << watched.text.c_str();
    queue_what_git_reports(folder, false);
}

void SyncWorker::look_for_gone_folders(const std::vector<Project>& projects) {
    for (const Project& project : projects) {
        if (project.folder.empty()) continue;
        if (check_folder_presence(state_, *app_, project) == FolderPresence::Missing) {
            gone_folders_.insert(project.folder);
        } else if (gone_folders_.erase(project.folder)) {
            // Watched again at once rather than at the watcher's next look,
            // and what changed while it was away is taken in from git.
            if (watcher_) watcher_->unwatch(project.folder);
            take_watch(project.folder);
        }
    }
}

void SyncWorker::queue_what_git_reports(const std::string& folder, bool with_staged) {
    // Edits saved while we were not running (or just before the watch began)
    // have no event, nor have those a watcher error lost (Rescan); both are
    // taken in from git, spelled as the watcher spells paths.
    const SyncInstant now = clock_.now();
    for (const auto& path : changed_paths_under(normal_folder_form(folder), with_staged)) take_change(path, now);
}

void SyncWorker::commit_due(const std::vector<std::string>& due, const std::vector<Project>& projects,
                            std::chrono::milliseconds debounce) {
    // Keyed by the owner's place in the list rather than its id, so each batch is
    // committed in the folder it came from even if two projects share an id.
    std::map<size_t, std::vector<std::string>> changes_by_project;
    for (const auto& path : due) {
        // The cycle works with the folder as config.json spells it (say "/a/x/../r").
        std::optional<PathOwner> owner = owning_project(projects, path);
        if (!owner) continue;
        const std::string& folder = projects[owner->index].folder;
        changes_by_project[owner->index].push_back(owner->relative.empty() ? folder : join_path(folder, owner->relative));
    }
    for (const auto& [index, batch] : changes_by_project) {
        const std::string& folder = projects[index].folder;
        // Nothing to stage there; what changed meanwhile is taken in from git
        // once the folder is back.
        if (gone_folders_.count(folder)) continue;
        // Staging now would mark the user's conflicts resolved, markers and
        // all, or commit into the user's rebase or onto a detached HEAD: the
        // edits wait, and the status says why.
        if (folder_waits(state_, *app_, projects[index])) {
            keep_pending(batch, kUnfinishedRecheck, debounce);
            continue;
        }
        CycleEnd end = run_commit_cycle(state_, *app_, projects[index], batch, self_writes_,
                                        failures_in_a_row_.contains(folder));
        report_git_notes(projects[index]);
        if (end == CycleEnd::Done) {
            failures_in_a_row_.erase(folder);
            continue;
        }
        unsigned failures = ++failures_in_a_row_[folder];
        auto pause = kFirstRetryPause;
        for (unsigned i = 1; i < failures && pause < kMaxRetryPause; ++i) pause *= 2;
        keep_pending(batch, std::min(pause, kMaxRetryPause), debounce);
    }
}

void SyncWorker::keep_pending(const std::vector<std::string>& paths, std::chrono::milliseconds pause,
                              std::chrono::milliseconds debounce) {
    // Dated so that the path falls due `pause` from now. A newer event for the
    // path, were there one, keeps its own time.
    SyncInstant due_at = clock_.now() + pause;
    for (const auto& path : paths) pending_changes_.try_emplace(path, due_at - debounce);
}

void SyncWorker::start_fetch_if_due(const std::vector<Project>& projects, SyncInstant now) {
    if (whole_seconds(last_fetch_, now) < kFetchPeriodSecs) return;
    bool idle = false;
    if (!fetch_running().compare_exchange_strong(idle, true)) return;  // keeps last_fetch: retried next turn
    last_fetch_ = now;
    // The last fetch has cleared the flag, so it is at its very end.
    if (fetch_thread_.joinable()) fetch_thread_.join();
    try {
        fetch_thread_ = std::thread([app = app_, folders = collect_project_folders(projects), stop = &stop_fetch_] {
            background_fetch_all(*app, folders, stop);
        });
    } catch (const std::system_error& e) {
        // No thread, no fetch: free the flag so a later turn tries again.
        qCDebug(lcWorker) << "fetch thread not started:" << e.what();
        fetch_running().store(false);
        fetch_running().notify_all();
    }
}

void sync_thread_loop(AppState& state, std::shared_ptr<AppHandle> app, SyncReceiver rx) {
    SyncWorker worker(state, std::move(app), std::move(rx));
    while (!worker.stopped()) worker.run_turn();
}

void sync_worker_thread_entry(AppState& state, std::shared_ptr<AppHandle> app, SyncReceiver rx) {
    sync_thread_loop(state, std::move(app), std::move(rx));
}

Result<std::unique_ptr<SyncWorkerThread>> SyncWorkerThread::start(AppState& state, std::shared_ptr<AppHandle> app,
                                                                  SyncReceiver rx) {
    using Started = Result<std::unique_ptr<SyncWorkerThread>>;
    std::unique_ptr<SyncWorkerThread> handle(new SyncWorkerThread(state));
    std::promise<void> done;
    handle->done_ = done.get_future();
    try {
        handle->thread_ = std::thread([&state, app = std::move(app), rx = std::move(rx), done = std::move(done)]() mutable {
            sync_worker_thread_entry(state, std::move(app), std::move(rx));
            done.set_value();
        });
    } catch (const std::system_error&) {
        return Started::failure("failed to spawn thread");
    }
    return Started::success(std::move(handle));
}

bool SyncWorkerThread::stop(std::chrono::milliseconds bound) {
    if (joined_) return *joined_;
    (void)state_.tx.lock()->send(Stop{});
    joined_ = join_within(thread_, done_, bound);
    return *joined_;
}

SyncWorkerThread::~SyncWorkerThread() {
    if (!joined_ && thread_.joinable()) stop(std::chrono::milliseconds::max());
}
