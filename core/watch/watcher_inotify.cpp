/*
 * Turns inotify records into change reports for whole folder trees, and falls back to periodic
 * snapshots where a folder gets no watch. One reader thread takes records from the kernel queue,
 * resolves them through the watch table, pairs the two halves of renames, retries polled folders
 * and hands the results to the handler with the mutex released. Calls from other threads change
 * the same tables under that mutex and write to an eventfd when the reader has to deliver queued
 * results or work out a new timeout. The reader is started only after the object is fully built.
 */
#include "watch/watcher_inotify.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <QLoggingCategory>

#include "base/paths.h"
#include "watch/ignored_paths.h"
#include "watch/poll_index.h"
#include "watch/watch_tree.h"

namespace {

Q_LOGGING_CATEGORY(lcWatcher, "quenby.core.watcher", QtWarningMsg)

// Change events only: asking for IN_OPEN or IN_ACCESS lets one `git status`
// (or our own directory walk) overflow the kernel queue.
constexpr uint32_t kChangeMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// A watched folder may itself be a symbolic link; nothing below it is followed.
constexpr uint32_t kRootMask = kChangeMask;
// Together with IN_ONLYDIR this makes the call fail for a name that has become a symbolic link
// since it was listed, so the walk does not leave the tree through it.
constexpr uint32_t kBelowRootMask = kChangeMask | IN_DONT_FOLLOW;

constexpr size_t kReadBufferBytes = 256 * 1024;  // some 8,000 events per read
constexpr size_t kDirentBufferBytes = 32 * 1024;
// The two halves of a rename are queued one after the other by the same system
// call; when a read ends between them, the second is at most this far behind.
constexpr int kMoveHalfWaitMs = 5;

// Errors under which the folder may well still exist, so that polling can stand in for the watch.
// ENOENT and ENOTDIR are not among them: the folder is gone and refuse() records nothing.
bool is_refusal(int err) { return err == ENOSPC || err == EACCES || err == EPERM || err == ENOMEM || err == EMFILE; }

std::string refusal_message(int err) {
    const char* why = err == ENOSPC ? "the system's limit of watched folders (fs.inotify.max_user_watches) is reached"
                                    : std::strerror(err);
    return std::string("Some folders cannot be watched for changes (") + why +
           "); they are checked at intervals instead.";
}

const char* kOverflowMessage = "File changes may have been missed: too many happened at once.";

WatchResult event_result(WatchEventKind kind, std::vector<std::string> paths) {
    WatchResult r;
    r.event = {kind, std::move(paths)};
    return r;
}

WatchResult error_result(std::string message, std::vector<std::string> paths) {
    WatchResult r;
    r.is_error = true;
    r.error = {std::move(message), std::move(paths)};
    return r;
}

std::string_view last_component(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The character after the prefix decides: "/a/bc" starts with "/a/b" but is not below it. The
// folder "/" already ends in the separator, so it needs no such check.
bool lies_below(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path[folder.size()] == '/' || folder == "/");
}

bool at_or_below(std::string_view path, std::string_view folder) { return path == folder || lies_below(path, folder); }

class InotifyBackend final : public InotifyWatcher {
public:
    // Takes over both descriptors; the destructor closes them, so the creator must not close them
    // once the object exists.
    InotifyBackend(WatchHandler handler, WatcherSettings settings, AddWatchCall add_watch, int fd, int wake_fd)
        : handler_(std::move(handler)), settings_(settings), add_watch_(std::move(add_watch)), fd_(fd),
          wake_fd_(wake_fd), read_buffer_(kReadBufferBytes), dirent_buffer_(kDirentBufferBytes) {}

    ~InotifyBackend() override {
        // The flag is set before the wake-up, because the reader tests it after returning from
        // poll(); the other order could use up the wake-up unnoticed. The descriptors are closed
        // after the join, when the reader no longer polls them. A reader that could not be started
        // is not joinable.
        stopping_.store(true);
        wake();
        if (reader_.joinable()) {
            if (reader_.get_id() == std::this_thread::get_id())
                reader_.detach();
            else
                reader_.join();
        }
        close(fd_);
        close(wake_fd_);
    }

    // Separate from the constructor because the loop uses members declared after reader_, which
    // must exist first. If the thread cannot be created, the exception leaves a complete object
    // whose destructor still closes the descriptors.
    void start() { reader_ = std::thread([this] { read_loop(); }); }

    Outcome watch(const std::string& folder) override {
        std::string root = normal_folder_form(folder);
        struct stat st;
        if (stat(root.c_str(), &st) != 0) {
            // Saved at once, since building the message may overwrite errno.
            const int err = errno;
            if (err != ENOENT && err != ENOTDIR) return Outcome::failure("Cannot watch " + root + ": " + std::strerror(err));
            // Not there now (moved away, a drive not mounted yet): polled like
            // a watched folder that vanished, and watched once it is back.
            std::lock_guard lock(mutex_);
            if (!roots_.insert(root).second) return Outcome::success("already watched");
            lose_root(root);
            // With nothing polled before, the reader sleeps without a timeout; the wake-up makes
            // it compute one for the new entry.
            wake();
            return Outcome::success("polling " + root + " until it exists");
        }
        if (!S_ISDIR(st.st_mode)) return Outcome::failure("Cannot watch " + root + ": not a folder");
        std::lock_guard lock(mutex_);
        if (!roots_.insert(root).second) return Outcome::success("already watched");
        Walk walk;
        std::string path = root;
        walk_and_watch(path, kRootMask, walk);
        // The walk leaves the root in one of three states: refused, so its polled entry is marked
        // to survive while the folder is missing; in the watch table, so all is well; or in
        // neither, because it vanished after the stat above, and the registration is undone.
        if (auto it = unwatched_.find(root); it != unwatched_.end()) {
            it->second.root = true;
        } else if (tree_.wd_of(root) < 0) {
            roots_.erase(root);  // it went away while we looked
            return Outcome::failure("Cannot watch " + root + ": it disappeared");
        }
        if (!walk.refused.empty()) {
            // Queued instead of handed over here, so that the handler runs on the reader thread
            // alone. The wake-up gets the message delivered without waiting for a file event.
            report_refusals(walk, queued_);
            wake();
            return Outcome::success("watching " + root + "; some folders are polled instead");
        }
        return Outcome::success("watching " + root);
    }

    Outcome unwatch(const std::string& folder) override {
        std::string root = normal_folder_form(folder);
        std::lock_guard lock(mutex_);
        if (roots_.erase(root) == 0) return Outcome::failure("Not watching " + root);
        auto still_needed = [&](const std::string& path) {
            return std::any_of(roots_.begin(), roots_.end(), [&](const std::string& r) { return covered_by_root(path, r); });
        };
        // When no other root encloses this one or lies inside it, no folder can be shared and the
        // subtree goes in one step. With /w and /w/src both watched, dropping /w has to keep the
        // folders that /w/src covers, so each is tested.
        bool overlaps = std::any_of(roots_.begin(), roots_.end(), [&](const std::string& r) {
            return lies_below(root, r) || lies_below(r, root);
        });
        if (!overlaps) {
            // Records still queued for these descriptors, including the closing IN_IGNORED, no
            // longer find a folder in translate() and are dropped there.
            for (int wd : tree_.remove_subtree(root)) inotify_rm_watch(fd_, wd);
        } else {
            // subtree() returns copies, so the table may change inside the loop.
            for (const auto& [path, wd] : tree_.subtree(root)) {
                if (still_needed(path)) continue;
                tree_.remove_wd(wd);
                inotify_rm_watch(fd_, wd);
            }
        }
        std::erase_if(unwatched_, [&](const auto& entry) {
            return at_or_below(entry.first, root) && !still_needed(entry.first);
        });
        return Outcome::success("stopped watching " + root);
    }

    size_t watch_count() const override {
        std::lock_guard lock(mutex_);
        return tree_.size();
    }

    // Also counts watched folders that are missing at the moment.
    size_t polled_count() const override {
        std::lock_guard lock(mutex_);
        return unwatched_.size();
    }

private:
    using Batch = std::vector<WatchResult>;

    // With `found` null, the walk sets watches without collecting names. `refused` receives only
    // folders that were not polled already, so a standing refusal is not reported again.
    struct Walk {
        std::vector<std::string>* found = nullptr;       // every entry seen, for new folders
        std::vector<std::pair<std::string, int>> refused;  // folder, errno
    };

    // A missing root has an empty index, so everything found on its return compares as created.
    struct Unwatched {
        PollIndex index;
        bool root = false;  // a watched folder itself: kept while it is missing
    };

    // The first half of a rename, kept until an IN_MOVED_TO with the same cookie arrives or
    // drain() gives up waiting.
    struct MoveHalf {
        uint32_t cookie;
        std::string path;
        bool is_dir;
    };

    void wake() {
        uint64_t one = 1;
        ssize_t n = write(wake_fd_, &one, sizeof one);
        (void)n;  // a full counter still wakes the reader
    }

    // Watches `path` and the folders below it. `path` is the walk's buffer:
    // extended for each child and restored, so the walk allocates only when a
    // new folder's name is stored.
    void walk_and_watch(std::string& path, uint32_t mask, Walk& walk) {
        // The watch comes before the listing: an entry created in between may be seen twice, while
        // the opposite order could miss it.
        int wd = add_watch_ ? add_watch_(fd_, path.c_str(), mask) : inotify_add_watch(fd_, path.c_str(), mask);
        if (wd < 0) {
            refuse(path, errno, walk);  // ENOENT or ENOTDIR: it went away since it was listed
            return;
        }
        // For a directory that already has a watch, the kernel returns the existing descriptor, so
        // walking again adds no second watch and this call files the descriptor under the current
        // path.
        tree_.add(wd, path);
        int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (mask & IN_DONT_FOLLOW ? O_NOFOLLOW : 0));
        if (dir < 0) {
            // The folder has its watch, but its subfolders are unknown. If the error counts as a
            // refusal, it is polled as well and walked again at the next retry.
            refuse(path, errno, walk);
            return;
        }
        // The names of this folder's children lie in the arena from `mark` to `end`, each closed
        // by a NUL: "src" and "doc" take 8 bytes. Each recursive call stacks its own names above
        // `end` and cuts them off before returning. Offsets are kept instead of pointers because
        // the vector may reallocate.
        const size_t mark = arena_.size();
        for (;;) {
            ssize_t n = getdents64(dir, dirent_buffer_.data(), dirent_buffer_.size());
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                auto* entry = reinterpret_cast<const struct dirent64*>(dirent_buffer_.data() + at);
                at += entry->d_reclen;
                std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                unsigned char type = entry->d_type;
                // Some file systems do not fill in the type. The stat does not follow links, so a
                // link to a folder is still not entered.
                if (type == DT_UNKNOWN) {
                    struct stat st;
                    if (fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) type = DT_DIR;
                }
                // An ignored folder is reported as found like any other entry; only its contents
                // are left alone.
                if (walk.found) walk.found->push_back(path + "/" + entry->d_name);
                if (type == DT_DIR && !is_ignored_dir_name(name)) arena_.insert(arena_.end(), name.data(), name.data() + name.size() + 1);
            }
        }
        // Closed before the recursion, so a deep tree holds one directory descriptor at a time.
        // The shared dirent buffer is used up by now as well, and the children may overwrite it.
        close(dir);
        const size_t end = arena_.size();
        const size_t base = path.size();
        for (size_t at = mark; at < end;) {
            size_t len = std::strlen(arena_.data() + at);
            path.push_back('/');
            path.append(arena_.data() + at, len);  // before the recursion may grow the arena
            walk_and_watch(path, kBelowRootMask, walk);
            path.resize(base);
            at += len + 1;
        }
        arena_.resize(mark);
    }

    void refuse(const std::string& path, int err, Walk& walk) {
        if (!is_refusal(err)) return;
        qCDebug(lcWatcher) << "no watch for" << path.c_str() << std::strerror(err);
        // The clock starts with the first polled folder, so this test must precede the insertion.
        // Later additions join the running interval instead of pushing the deadline back.
        if (unwatched_.empty()) next_poll_ = std::chrono::steady_clock::now() + settings_.poll_interval;
        auto [it, inserted] = unwatched_.try_emplace(path);
        if (!inserted) return;  // still polled from its earlier picture
        // The starting point for the next comparison. It takes in the whole subtree, because the
        // walk does not go further down from here.
        it->second.index = index_subtree(path);
        walk.refused.emplace_back(path, err);
    }

    void report_refusals(const Walk& walk, Batch& out) {
        std::map<int, std::vector<std::string>> by_reason;
        // One message per reason: 500 folders refused with ENOSPC give a single error that lists
        // 500 paths.
        for (const auto& [path, err] : walk.refused) by_reason[err].push_back(path);
        for (auto& [err, paths] : by_reason) out.push_back(error_result(refusal_message(err), std::move(paths)));
    }

    // Watches a folder that appeared inside the watched area and reports what
    // it already holds: those entries came before the watch could see them.
    void adopt_new_folder(const std::string& folder, Batch& out) {
        if (is_ignored_dir_name(last_component(folder))) return;
        std::vector<std::string> found;
        Walk walk;
        walk.found = &found;
        std::string path = folder;
        walk_and_watch(path, kBelowRootMask, walk);
        // The folder itself was already reported by the caller. The walk lists a folder before
        // entering it, so a parent's Create precedes those of its contents.
        for (auto& p : found) out.push_back(event_result(WatchEventKind::Create, {std::move(p)}));
        report_refusals(walk, out);
    }

    // Stops watching a subtree that left the watched area; watched folders
    // inside it are retried at their old place.
    void drop_subtree(const std::string& folder) {
        for (int wd : tree_.remove_subtree(folder)) inotify_rm_watch(fd_, wd);
        // Polled roots keep their entry and picture; the loop below adds entries for the roots
        // that had a watch until now.
        std::erase_if(unwatched_, [&](const auto& e) { return !e.second.root && at_or_below(e.first, folder); });
        for (const auto& root : roots_)
            if (at_or_below(root, folder)) lose_root(root);
    }

    void lose_root(const std::string& root) {
        if (unwatched_.empty()) next_poll_ = std::chrono::steady_clock::now() + settings_.poll_interval;
        // An existing entry keeps its picture and only gains the mark.
        unwatched_.try_emplace(root).first->second.root = true;
    }

    // Moves polled folders to their new path together with the paths inside their pictures; with
    // old paths there, the next comparison would report every entry as removed and created. After
    // /w/a becomes /w/b, the key /w/a/x.txt reads /w/b/x.txt. Watched roots stay under the path
    // they were requested with.
    void rekey_unwatched(const std::string& from, const std::string& to) {
        std::vector<std::pair<std::string, Unwatched>> moved;
        for (auto it = unwatched_.begin(); it != unwatched_.end();) {
            if (!it->second.root && at_or_below(it->first, from)) {
                Unwatched entry;
                for (auto& [p, stamp] : it->second.index) entry.index.emplace(to + p.substr(from.size()), stamp);
                moved.emplace_back(to + it->first.substr(from.size()), std::move(entry));
                it = unwatched_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [p, entry] : moved) unwatched_.insert_or_assign(p, std::move(entry));
    }

    void on_moved(const MoveHalf& from, const std::string& to, Batch& out) {
        out.push_back(event_result(WatchEventKind::Rename, {from.path, to}));
        if (!from.is_dir) return;
        // A folder renamed to an ignored name leaves the watched area. A known one only needs new
        // keys, since kernel watches follow the directory. One without a watch, such as "target"
        // renamed to "out", is walked and its contents are reported as new.
        if (is_ignored_dir_name(last_component(to))) {
            drop_subtree(from.path);
        } else if (tree_.wd_of(from.path) >= 0) {
            tree_.move_subtree(from.path, to);
            rekey_unwatched(from.path, to);
        } else {
            adopt_new_folder(to, out);
        }
    }

    // A half that found no partner means the entry moved out of the watched area, hence a Rename
    // with a single path.
    void flush_moves_out(Batch& out) {
        for (auto& half : pending_moves_) {
            out.push_back(event_result(WatchEventKind::Rename, {half.path}));
            if (half.is_dir) drop_subtree(half.path);
        }
        pending_moves_.clear();
    }

    // Rebuilds every watch after the kernel dropped events: folders that came
    // meanwhile get watches, vanished ones lose theirs.
    void rescan(Batch& out) {
        qCDebug(lcWatcher) << "event queue overflow; rescanning";
        WatchTree old = std::move(tree_);
        tree_ = WatchTree();
        tree_.reserve(old.size());
        Walk walk;
        for (const auto& root : roots_) {
            std::string path = root;
            walk_and_watch(path, kRootMask, walk);
        }
        // Directories still in place got their old descriptor back during the walk, so a
        // descriptor absent from the new table belongs to a folder that is no longer reached and
        // must be released.
        for (const auto& [path, wd] : old.subtree("/"))
            if (tree_.path_of(wd) == nullptr) inotify_rm_watch(fd_, wd);
        // The matching second halves may be among the lost records, and the walk has already seen
        // the resulting tree.
        pending_moves_.clear();
        out.push_back(error_result(kOverflowMessage, {roots_.begin(), roots_.end()}));
        report_refusals(walk, out);
    }

    void translate(const struct inotify_event& ev, Batch& out) {
        // Tested before the lookup, because an overflow record carries the descriptor -1 and
        // belongs to no folder.
        if (ev.mask & IN_Q_OVERFLOW) {
            rescan(out);
            return;
        }
        const std::string* dir = tree_.path_of(ev.wd);
        if (!dir) return;  // a watch we already dropped
        if (ev.mask & IN_IGNORED) {
            // Copied, because remove_wd() destroys the string `dir` points to. The kernel has
            // already removed this watch, so only the table needs changing; a root goes on as a
            // polled folder.
            std::string gone = *dir;
            tree_.remove_wd(ev.wd);
            if (roots_.count(gone)) lose_root(gone);
            return;
        }
        if (ev.len == 0 || ev.name[0] == '\0') {
            // A folder's own removal or move is reported by its parent's watch,
            // except for a watched folder itself.
            if ((ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && roots_.count(*dir)) {
                // Copied because drop_subtree() erases the entry behind `dir`. After a move the
                // watches would follow the folder to its new place, so they are released and the
                // old path is polled.
                std::string root = *dir;
                out.push_back(event_result(ev.mask & IN_DELETE_SELF ? WatchEventKind::Remove : WatchEventKind::Rename, {root}));
                drop_subtree(root);
            }
            return;
        }
        std::string path = *dir;
        path.push_back('/');
        path.append(ev.name);
        const bool is_dir = ev.mask & IN_ISDIR;
        if (ev.mask & IN_CREATE) {
            out.push_back(event_result(WatchEventKind::Create, {path}));
            if (is_dir) adopt_new_folder(path, out);
        } else if (ev.mask & IN_MOVED_FROM) {
            // Not reported yet: whether this is a rename or a move out is known only once the
            // second half has arrived or failed to.
            pending_moves_.push_back({ev.cookie, std::move(path), is_dir});
        } else if (ev.mask & IN_MOVED_TO) {
            auto half = std::find_if(pending_moves_.begin(), pending_moves_.end(),
                                     [&](const MoveHalf& h) { return h.cookie == ev.cookie; });
            if (half != pending_moves_.end()) {
                MoveHalf from = std::move(*half);
                pending_moves_.erase(half);
                on_moved(from, path, out);
            } else {
                // No first half is waiting, so the entry came from outside the watched area and
                // has one path to report.
                out.push_back(event_result(WatchEventKind::Rename, {path}));
                if (is_dir) adopt_new_folder(path, out);
            }
        } else if (ev.mask & IN_DELETE) {
            out.push_back(event_result(WatchEventKind::Remove, {path}));
            if (is_dir) drop_subtree(path);
        } else if (ev.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) {
            out.push_back(event_result(WatchEventKind::Modify, {std::move(path)}));
        }
    }

    // Reads what the kernel has queued and translates it; false when nothing was there.
    bool read_and_translate(Batch& out) {
        // Read without the lock, as the buffer belongs to the reader thread. The descriptor is
        // non-blocking, so an empty queue gives an error instead of a wait.
        ssize_t n = read(fd_, read_buffer_.data(), read_buffer_.size());
        if (n <= 0) return false;
        std::lock_guard lock(mutex_);
        for (ssize_t at = 0; at < n;) {
            auto* ev = reinterpret_cast<const struct inotify_event*>(read_buffer_.data() + at);
            // Records vary in size: `len` counts the name with its NUL padding, so a 16-byte
            // header with a `len` of 16 puts the next record 32 bytes on.
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
            translate(*ev, out);
        }
        return true;
    }

    void drain(Batch& out) {
        if (!read_and_translate(out)) return;
        if (!pending_moves_.empty()) {
            struct pollfd more = {fd_, POLLIN, 0};
            // The wait holds no lock, so watch() and unwatch() are not delayed by it.
            if (poll(&more, 1, kMoveHalfWaitMs) > 0) read_and_translate(out);
            std::lock_guard lock(mutex_);
            flush_moves_out(out);
        }
    }

    // Retries every folder without a watch and reports how it changed since
    // its last picture.
    void poll_unwatched(Batch& out) {
        std::lock_guard lock(mutex_);
        next_poll_ = std::chrono::steady_clock::now() + settings_.poll_interval;
        // The names are copied because the walks below add and erase entries of unwatched_.
        std::vector<std::string> folders;
        for (const auto& [path, entry] : unwatched_) folders.push_back(path);
        for (const auto& folder : folders) {
            auto it = unwatched_.find(folder);
            if (it == unwatched_.end()) continue;  // dropped or re-keyed by an earlier retry
            // The entry is taken out before the retry, so that a new refusal takes a fresh
            // picture. Left in place, refuse() would keep the old one and the comparison would
            // find no change.
            Unwatched before = std::move(it->second);
            unwatched_.erase(it);
            bool is_root = roots_.count(folder) > 0;
            Walk walk;
            std::string path = folder;
            walk_and_watch(path, is_root ? kRootMask : kBelowRootMask, walk);
            // This folder was already polled, so only other folders refused during the retry are
            // reported.
            std::erase_if(walk.refused, [&](const auto& r) { return r.first == folder; });
            report_refusals(walk, out);
            auto again = unwatched_.find(folder);
            // Without a new refusal the picture is taken after the watches are set, so a change
            // made in between shows up here, as an event, or as both.
            const PollIndex now = again != unwatched_.end() ? again->second.index : index_subtree(folder);
            for (auto& event : diff_poll_index(before.index, now)) out.push_back(WatchResult{false, std::move(event), {}});
            // Refused again, the folder stays polled with its root mark; a root that is still
            // missing gets an empty placeholder. Otherwise no entry returns, as the folder is
            // either watched now or gone.
            if (again != unwatched_.end()) {
                again->second.root = before.root;
            } else if (before.root && now.empty()) {
                unwatched_.emplace(folder, Unwatched{{}, true});
            }
        }
    }

    int poll_timeout_ms() {
        std::lock_guard lock(mutex_);
        // A timeout of -1 lets poll() sleep until an event or a wake-up.
        if (unwatched_.empty()) return -1;
        // Rounded up, so that 0 means the deadline has been reached: with 0.4 ms left the result
        // is 1.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(next_poll_ - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<int64_t>(0, left.count()));
    }

    void read_loop() {
        Batch batch;
        while (!stopping_.load()) {
            struct pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            int ready = poll(fds, 2, poll_timeout_ms());
            // After EINTR or ENOMEM the revents fields are still 0 from their initialisation, so
            // the rest of the round reads nothing and the loop tries again.
            if (ready < 0 && errno != EINTR && errno != ENOMEM) {
                qCWarning(lcWatcher) << "poll failed; no more file change events:" << std::strerror(errno);
                break;
            }
            if (fds[1].revents & POLLIN) {
                uint64_t count;
                // Resets the eventfd counter; left above zero, it would make every later poll()
                // return at once. Several wake-ups collapse into one read.
                ssize_t n = read(wake_fd_, &count, sizeof count);
                (void)n;
            }
            if (stopping_.load()) break;
            if (fds[0].revents & POLLIN) drain(batch);
            // Asked anew after drain(), which may have added the first polled folder or used up
            // the remaining time.
            if (poll_timeout_ms() == 0) poll_unwatched(batch);
            {
                std::lock_guard lock(mutex_);
                for (auto& r : queued_) batch.push_back(std::move(r));
                queued_.clear();
            }
            // The handler runs unlocked, so it may call watch() or block.
            for (const auto& result : batch) handler_(result);
            batch.clear();
        }
    }

    const WatchHandler handler_;
    const WatcherSettings settings_;
    const AddWatchCall add_watch_;
    const int fd_;
    const int wake_fd_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;

    // Reader thread only.
    std::vector<char> read_buffer_;
    // Empty between rounds, since drain() flushes what its second read left unpaired.
    std::vector<MoveHalf> pending_moves_;

    mutable std::mutex mutex_;  // everything below
    WatchTree tree_;
    std::set<std::string> roots_;
    // Sorted by path, so a retry reaches a folder before the polled folders below it.
    std::map<std::string, Unwatched> unwatched_;
    std::chrono::steady_clock::time_point next_poll_;
    Batch queued_;  // results found by watch() on other threads
    std::vector<char> dirent_buffer_;
    std::vector<char> arena_;  // names of the folders still to visit, one stack for the whole walk
};

}  // namespace

Result<std::unique_ptr<InotifyWatcher>> create_inotify_watcher(WatchHandler handler, WatcherSettings settings,
                                                               AddWatchCall add_watch) {
    using R = Result<std::unique_ptr<InotifyWatcher>>;
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return R::failure(std::string("Cannot watch for file changes: ") + std::strerror(errno));
    int wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd < 0) {
        // Saved because close() may overwrite errno. Nothing owns `fd` yet, so it is closed by
        // hand here.
        int err = errno;
        close(fd);
        return R::failure(std::string("Cannot watch for file changes: ") + std::strerror(err));
    }
    auto watcher = std::make_unique<InotifyBackend>(std::move(handler), settings, std::move(add_watch), fd, wake_fd);
    try {
        watcher->start();
    } catch (const std::system_error& e) {
        // Returning destroys the watcher, whose destructor closes both descriptors.
        return R::failure(std::string("Cannot watch for file changes: ") + e.what());
    }
    return R::success(std::move(watcher));
}

// Hands the pointer on in a result typed for the platform-neutral interface; an error text passes
// through unchanged.
Result<std::unique_ptr<RecursiveWatcher>> create_recursive_watcher(WatchHandler handler, WatcherSettings settings) {
    auto made = create_inotify_watcher(std::move(handler), settings);
    if (!made.ok()) return Result<std::unique_ptr<RecursiveWatcher>>::failure(made.error);
    return Result<std::unique_ptr<RecursiveWatcher>>::success(std::move(*made.value));
}
