/*
 * Runs the inotify watcher against real folders in a sandbox and checks which events, errors and
 * watch counts come out. The watcher calls the Recorder's handler from its reader thread; the
 * Recorder stores each result under a mutex, and the test thread waits there for the one it
 * expects. A test prepares folders, calls start() and then watch(), changes the tree and waits
 * before it reads a count. The Recorder can also hold the reader inside the handler, which is how
 * two tests let the kernel's event queue pile up.
 */
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "git_sandbox.h"
#include "run_as_unprivileged.h"
#include "watch/watcher_inotify.h"

namespace fs = std::filesystem;

namespace {

// An upper bound for a wait, not a delay: a wait ends as soon as its condition holds, so the full
// time is spent when an expected result fails to come.
constexpr auto kWait = std::chrono::seconds(20);

bool names(const WatchResult& r, const std::string& path) {
    const auto& paths = r.is_error ? r.error.paths : r.event.paths;
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The kernel's per-descriptor event queue length; tests that fill it skip when it is huge.
long queued_event_limit() {
    // Stays 0 when the file cannot be opened, and the callers skip on that as well as on a huge
    // limit.
    long limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    return limit;
}

// The added slash keeps siblings out: "/t/ab" is not under "/t/a". The folder itself does not
// match either; names() covers that.
bool names_under(const WatchResult& r, const std::string& folder) {
    const auto& paths = r.is_error ? r.error.paths : r.event.paths;
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return p.rfind(folder + "/", 0) == 0; });
}

// Collects what the watcher hands its handler and lets a test wait for it.
class Recorder {
public:
    // The returned function holds a plain pointer to this Recorder, so the Recorder must outlive
    // the watcher that calls it.
    WatchHandler handler() {
        return [this](const WatchResult& r) {
            std::unique_lock lock(mutex_);
            // Stored before any stall, so the result that blocks the reader can already be found
            // by the test.
            results_.push_back(r);
            changed_.notify_all();
            if (stall_) {
                stalled_ = true;
                changed_.notify_all();
                // Waiting gives up the mutex, so the test thread can still call results() or
                // release() while the reader is held here.
                changed_.wait(lock, [&] { return !stall_; });
            }
        };
    }

    // The first result since the last clear() that matches, waiting for it.
    template <class Pred>
    std::optional<WatchResult> wait_for(Pred pred) {
        // Results that arrived before the call count too, so a test that expects the same event a
        // second time must call clear() first. The predicate runs with the mutex held and must not
        // call back into the Recorder. After kWait without a match the result is empty.
        std::unique_lock lock(mutex_);
        std::optional<WatchResult> found;
        size_t checked = 0;  // floods bring thousands of results: look at each once
        changed_.wait_for(lock, kWait, [&] {
            // The index survives wake-ups, which is why clear() must not run while another thread
            // is waiting here.
            for (; checked < results_.size() && !found; ++checked)
                if (pred(results_[checked])) found = results_[checked];
            return found.has_value();
        });
        return found;
    }

    // Without a kind, any event naming the path will do. Tests use that where a new file may be
    // noticed in more than one way.
    std::optional<WatchResult> wait_event(const std::string& path, std::optional<WatchEventKind> kind = {}) {
        return wait_for([&](const WatchResult& r) { return !r.is_error && names(r, path) && (!kind || r.event.kind == *kind); });
    }

    std::optional<WatchResult> wait_error(const std::string& path) {
        return wait_for([&](const WatchResult& r) { return r.is_error && names(r, path); });
    }

    // Returns a copy, so a test can loop over it while the reader goes on adding results.
    std::vector<WatchResult> results() {
        std::lock_guard lock(mutex_);
        return results_;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        results_.clear();
    }

    // From the next result on, the handler blocks until release().
    void stall() {
        std::lock_guard lock(mutex_);
        stall_ = true;
        // Resets the mark of an earlier stall, so wait_stalled() cannot return before the reader
        // is held again.
        stalled_ = false;
    }
    // Needs a change in the tree after stall(), since the reader stops at the next result and not
    // before.
    bool wait_stalled() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return stalled_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        stall_ = false;
        changed_.notify_all();
    }

private:
    // Guards all the fields below; the reader thread and the test thread both use them.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<WatchResult> results_;
    bool stall_ = false;
    bool stalled_ = false;
};

class InotifyWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both folders lie in one sandbox, so the tests can move things between them with
        // fs::rename, which does not work across file systems.
        root = sandbox.path("tree");
        outside = sandbox.path("outside");
        fs::create_directories(root);
        fs::create_directories(outside);
    }

    void TearDown() override {
        // Has to come first: a test that failed during a stall leaves the reader blocked in the
        // handler, and joining it would then hang.
        recorder.release();
        watcher.reset();  // joins the reader before the recorder goes
    }

    // An add_watch passed here takes the place of the inotify_add_watch call, which lets a test
    // refuse chosen folders.
    InotifyWatcher& start(WatcherSettings settings = {}, AddWatchCall add_watch = {}) {
        auto made = create_inotify_watcher(recorder.handler(), settings, std::move(add_watch));
        EXPECT_TRUE(made.ok()) << made.error;
        watcher = std::move(*made.value);
        return *watcher;
    }

    void watch(const std::string& folder) {
        Outcome out = watcher->watch(folder);
        ASSERT_TRUE(out.ok) << out.text;
    }

    void write(const std::string& relative, const std::string& content = "x\n") {
        sandbox.write_file(root + "/" + relative, content);
    }

    // Events of one inotify descriptor arrive in order: once a later write in
    // the tree has been seen, an event for anything before it would have come.
    void expect_nothing_under(const std::string& folder) {
        static int serial = 0;
        // A fresh number each time, so the event of an earlier sentinel cannot end the wait too
        // soon.
        std::string sentinel = root + "/sentinel-" + std::to_string(++serial);
        sandbox.write_file(sentinel, "s");
        ASSERT_TRUE(recorder.wait_event(sentinel));
        // Looks at everything since the last clear(), so earlier events that rightly named the
        // folder must be cleared first. The folder must not be the root or lie above it, or the
        // sentinel itself would count.
        for (const auto& r : recorder.results()) EXPECT_FALSE(names_under(r, folder) || names(r, folder)) << folder;
    }

    GitSandbox sandbox;
    std::string root;
    std::string outside;
    Recorder recorder;
    // Declared after the recorder and so destroyed before it.
    std::unique_ptr<InotifyWatcher> watcher;
};

}  // namespace

TEST_F(InotifyWatcherTest, FileChangesDeepInTheTree) {
    fs::create_directories(root + "/a/b/c/d");
    start();
    watch(root);
    // An inotify watch covers a single folder, not what lies below, so the tree and a, b, c and d
    // take one each.
    EXPECT_EQ(watcher->watch_count(), 5u);
    const std::string file = root + "/a/b/c/d/page.md";

    write("a/b/c/d/page.md", "one");
    EXPECT_TRUE(recorder.wait_event(file, WatchEventKind::Create));
    // The temporary stream closes at the end of the statement, so the text has reached the file
    // before the wait begins.
    std::ofstream(file, std::ios::app) << "two";
    EXPECT_TRUE(recorder.wait_event(file, WatchEventKind::Modify));
    fs::remove(file);
    EXPECT_TRUE(recorder.wait_event(file, WatchEventKind::Remove));
}

TEST_F(InotifyWatcherTest, FoldersThatAppearAreWatchedAndTheirContentReported) {
    start();
    watch(root);

    // Made faster than the watcher can add the new watches.
    fs::create_directories(root + "/new/x/y");
    write("new/x/y/c.md");
    // No kind is asked for: the file may be found by the walk of a new folder or by a watch that
    // was added just in time.
    EXPECT_TRUE(recorder.wait_event(root + "/new/x/y/c.md"));

    // Moved in whole from outside: the tree never saw these files being made.
    sandbox.write_file(outside + "/m/n/f.md", "f");
    fs::rename(outside + "/m", root + "/m");
    EXPECT_TRUE(recorder.wait_event(root + "/m", WatchEventKind::Rename));
    // The kernel reports the move of "m" alone. The file inside has to be found by walking the
    // folder, and it comes out as a Create.
    EXPECT_TRUE(recorder.wait_event(root + "/m/n/f.md", WatchEventKind::Create));

    write("m/n/later.md");
    EXPECT_TRUE(recorder.wait_event(root + "/m/n/later.md"));
    EXPECT_EQ(watcher->watch_count(), 6u);  // tree, new, x, y, m, n
}

TEST_F(InotifyWatcherTest, MovesInsideTheTreeNameBothSides) {
    write("a/page.md");
    fs::create_directories(root + "/a/deep");
    fs::create_directories(root + "/b");
    start();
    watch(root);

    fs::rename(root + "/a/page.md", root + "/b/moved.md");
    auto file_move = recorder.wait_event(root + "/b/moved.md", WatchEventKind::Rename);
    ASSERT_TRUE(file_move);
    // The kernel reports a move as two events, one for each folder involved. They must be joined
    // into one Rename, old path first.
    EXPECT_EQ(file_move->event.paths, (std::vector<std::string>{root + "/a/page.md", root + "/b/moved.md"}));

    fs::rename(root + "/a", root + "/z");
    auto dir_move = recorder.wait_event(root + "/z", WatchEventKind::Rename);
    ASSERT_TRUE(dir_move);
    EXPECT_EQ(dir_move->event.paths, (std::vector<std::string>{root + "/a", root + "/z"}));
    // The watches moved along: events inside carry the new path.
    write("z/deep/after.md");
    EXPECT_TRUE(recorder.wait_event(root + "/z/deep/after.md"));
    // The tree, z, z/deep and b. A watch stays with its folder through a rename, so the count is
    // unchanged and just the stored paths move.
    EXPECT_EQ(watcher->watch_count(), 4u);
}

TEST_F(InotifyWatcherTest, FolderMovedOutOfTheTreeGoesQuiet) {
    fs::create_directories(root + "/sub/deep");
    start();
    watch(root);
    ASSERT_EQ(watcher->watch_count(), 3u);

    fs::rename(root + "/sub", outside + "/sub");
    auto moved = recorder.wait_event(root + "/sub", WatchEventKind::Rename);
    ASSERT_TRUE(moved);
    // The new place is not watched, so the Rename carries the old path alone.
    EXPECT_EQ(moved->event.paths, std::vector<std::string>{root + "/sub"});
    // Read right after the event with no further wait, so the watcher must drop the watches of sub
    // and deep before it calls the handler. Other tests read their counts the same way.
    EXPECT_EQ(watcher->watch_count(), 1u);

    sandbox.write_file(outside + "/sub/deep/f.md", "f");
    expect_nothing_under(outside);
}

TEST_F(InotifyWatcherTest, IgnoredFoldersGetNoWatchButFilesOfThoseNamesAreReported) {
    for (const char* dir : {".git/objects", "node_modules/pkg", "target/debug", ".angular/cache", "Node_Modules", "docs"})
        fs::create_directories(root + "/" + dir);
    start();
    watch(root);
    EXPECT_EQ(watcher->watch_count(), 3u);  // the tree, Node_Modules, docs

    // A plain file with an ignored folder's name; the ignore rule is for folders.
    write("docs/target");
    EXPECT_TRUE(recorder.wait_event(root + "/docs/target"));

    fs::create_directories(root + "/docs/node_modules/late");
    // The folder's own creation is seen by the watch on docs, though nothing inside it is watched.
    EXPECT_TRUE(recorder.wait_event(root + "/docs/node_modules", WatchEventKind::Create));
    EXPECT_EQ(watcher->watch_count(), 3u);
    // Drops the Create just seen, which would otherwise fail the check below.
    recorder.clear();
    write("docs/node_modules/late/x.js");
    expect_nothing_under(root + "/docs/node_modules");

    // Renamed to an ignored name the watches go; renamed back they return.
    fs::create_directories(root + "/lib/inner");
    ASSERT_TRUE(recorder.wait_event(root + "/lib/inner", WatchEventKind::Create));
    // The three from before plus lib and lib/inner.
    EXPECT_EQ(watcher->watch_count(), 5u);
    fs::rename(root + "/lib", root + "/docs/.angular");
    ASSERT_TRUE(recorder.wait_event(root + "/docs/.angular", WatchEventKind::Rename));
    EXPECT_EQ(watcher->watch_count(), 3u);
    // Without this the Create of lib/inner from its first appearance would satisfy the wait below.
    recorder.clear();
    // The detour through .git brings the folder back from an unwatched place, so it is walked like
    // a new one and inner is reported as created.
    fs::rename(root + "/docs/.angular", root + "/.git/lib");
    fs::rename(root + "/.git/lib", root + "/lib");
    ASSERT_TRUE(recorder.wait_event(root + "/lib/inner", WatchEventKind::Create));
    EXPECT_EQ(watcher->watch_count(), 5u);
}

TEST_F(InotifyWatcherTest, UnwatchDropsTheWholeSubtreeButWhatAnotherRootNeeds) {
    fs::create_directories(root + "/a/b");
    fs::create_directories(outside + "/c/d");
    start();
    watch(root);
    watch(outside);
    watch(root + "/a/");  // nested in the tree: shares its watches
    // Three folders in the tree and three in outside; the nested root adds none.
    EXPECT_EQ(watcher->watch_count(), 6u);

    // Given without the trailing slash used in watch(), so both spellings must stand for the same
    // root.
    ASSERT_TRUE(watcher->unwatch(root + "/a").ok);
    // The first root still covers a and a/b, so their watches stay.
    EXPECT_EQ(watcher->watch_count(), 6u);
    write("a/b/still.md");
    EXPECT_TRUE(recorder.wait_event(root + "/a/b/still.md"));

    ASSERT_TRUE(watcher->unwatch(outside).ok);
    EXPECT_EQ(watcher->watch_count(), 3u);
    sandbox.write_file(outside + "/c/d/gone.md", "g");
    expect_nothing_under(outside);

    // No longer a root, so a second unwatch fails. A plain file is refused as a root in the same
    // way.
    EXPECT_FALSE(watcher->unwatch(outside).ok);
    EXPECT_FALSE(watcher->watch(root + "/a/b/still.md").ok);
}

TEST_F(InotifyWatcherTest, FolderMissingAtTheStartIsPolledThenWatched) {
    const std::string away = sandbox.path("away");
    fs::rename(root, away);
    start({std::chrono::milliseconds(20)});
    Outcome out = watcher->watch(root);
    // A missing root is no error: the call succeeds and the folder is polled until it appears.
    ASSERT_TRUE(out.ok) << out.text;
    EXPECT_EQ(watcher->watch_count(), 0u);
    EXPECT_EQ(watcher->polled_count(), 1u);

    // Written while the folder is elsewhere, so no inotify event can tell of it; the Create has to
    // come from looking at the folder once it is back.
    sandbox.write_file(away + "/while-away.md", "w");
    fs::rename(away, root);
    EXPECT_TRUE(recorder.wait_event(root + "/while-away.md", WatchEventKind::Create));
    EXPECT_EQ(watcher->polled_count(), 0u);
    EXPECT_EQ(watcher->watch_count(), 1u);
    write("now-watched.md");
    EXPECT_TRUE(recorder.wait_event(root + "/now-watched.md"));
}

TEST_F(InotifyWatcherTest, RemovedFoldersAreForgottenAndAVanishedRootIsRetried) {
    fs::create_directories(root + "/a/b/c");
    start({std::chrono::milliseconds(20)});
    watch(root);
    ASSERT_EQ(watcher->watch_count(), 4u);

    fs::remove_all(root + "/a");
    ASSERT_TRUE(recorder.wait_event(root + "/a", WatchEventKind::Remove));
    EXPECT_EQ(watcher->watch_count(), 1u);

    fs::remove_all(root);
    ASSERT_TRUE(recorder.wait_event(root, WatchEventKind::Remove));
    EXPECT_EQ(watcher->watch_count(), 0u);
    // The caller still wants this root, so it goes from watched to polled instead of being
    // forgotten.
    EXPECT_EQ(watcher->polled_count(), 1u);

    // Back again (a fresh clone, say): found by the retry, contents reported.
    sandbox.write_file(root + "/again/page.md", "p");
    EXPECT_TRUE(recorder.wait_event(root + "/again/page.md", WatchEventKind::Create));
    write("again/live.md");
    EXPECT_TRUE(recorder.wait_event(root + "/again/live.md"));
    EXPECT_EQ(watcher->watch_count(), 2u);
}

TEST_F(InotifyWatcherTest, QueueOverflowRescansAndNamesTheRoots) {
    const long limit = queued_event_limit();
    if (limit <= 0 || limit > 200000) GTEST_SKIP() << "max_queued_events is " << limit;
    fs::create_directories(root + "/flood");
    start();
    watch(root);

    // Hold the reader inside the handler so the kernel queue really fills.
    recorder.stall();
    // The reader stops at the event for this file, and what follows stays in the kernel's queue.
    write("trigger");
    ASSERT_TRUE(recorder.wait_stalled());
    // Each new file queues IN_CREATE and IN_CLOSE_WRITE.
    for (long i = 0; i < limit / 2 + 1000; ++i) {
        std::string file = root + "/flood/f" + std::to_string(i);
        int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    fs::create_directories(root + "/late");  // its event is lost with the rest
    recorder.release();

    auto error = recorder.wait_error(root);
    ASSERT_TRUE(error);
    // Nobody can tell which events were lost, so the error names the whole root.
    EXPECT_EQ(error->error.paths, std::vector<std::string>{root});
    write("late/x.md");
    // This folder has a watch only if the rescan after the overflow found it.
    EXPECT_TRUE(recorder.wait_event(root + "/late/x.md"));
}

TEST_F(InotifyWatcherTest, ReadingTheTreeQueuesNothing) {
    // `git status`, an indexer or the watcher's own walk open and read every
    // file and folder; were those reads watched, the queue would overflow.
    const long limit = queued_event_limit();
    if (limit <= 0 || limit > 200000) GTEST_SKIP() << "max_queued_events is " << limit;
    // Made before the watcher starts, so nothing under sub should ever be reported.
    write("sub/page.md", "# page\n");
    start();
    watch(root);

    recorder.stall();
    write("trigger");
    ASSERT_TRUE(recorder.wait_stalled());
    // Each pass would queue an open, an access and a close for the file and the folder.
    char byte;
    // With a limit of 16384 this is 6461 passes; three events for the file alone would make 19383.
    for (long i = 0; i < limit / 3 + 1000; ++i) {
        int fd = ::open((root + "/sub/page.md").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The read must return data, because reading nothing would not count as an access.
        ASSERT_EQ(::read(fd, &byte, 1), 1);
        ::close(fd);
        for (const auto& entry : fs::directory_iterator(root + "/sub")) (void)entry;
    }
    recorder.release();

    expect_nothing_under(root + "/sub");
    // An overflow would show up here as an error result.
    for (const auto& r : recorder.results()) EXPECT_FALSE(r.is_error) << r.error.message;
}

TEST_F(InotifyWatcherTest, RefusedWatchIsReportedPolledAndRetried) {
    std::mutex mutex;
    std::set<std::string> refused = {root + "/full", sandbox.path("full-root")};
    auto add_watch = [&](int fd, const char* path, uint32_t mask) {
        {
            // The reader's retries look at the set while the test thread clears it further down.
            std::lock_guard lock(mutex);
            if (refused.count(path)) {
                // The error the kernel gives when a user's watches are used up; the message
                // checked below must point to that limit.
                errno = ENOSPC;
                return -1;
            }
        }
        return inotify_add_watch(fd, path, mask);
    };
    fs::create_directories(root + "/ok");
    fs::create_directories(root + "/full/deep");
    fs::create_directories(sandbox.path("full-root"));
    start({std::chrono::milliseconds(20)}, add_watch);

    watch(root);
    auto error = recorder.wait_error(root + "/full");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error.paths, std::vector<std::string>{root + "/full"});
    EXPECT_NE(error->error.message.find("max_user_watches"), std::string::npos) << error->error.message;
    // The tree and ok. One polled entry stands for full and everything below it, so deep is not
    // named on its own.
    EXPECT_EQ(watcher->watch_count(), 2u);
    EXPECT_EQ(watcher->polled_count(), 1u);

    // Changes in the unwatched part come from comparing (mtime, size) pictures.
    const std::string file = root + "/full/deep/page.md";
    write("full/deep/page.md", "a");
    // Each step waits for its event before the next change, since two changes between the same two
    // pictures would come out as one.
    EXPECT_TRUE(recorder.wait_event(file, WatchEventKind::Create));
    // The size grows from 1 to 2, so the change is found even if both writes get the same time.
    write("full/deep/page.md", "ab");
    EXPECT_TRUE(recorder.wait_event(file, WatchEventKind::Modify));
    fs::remove(file);
    EXPECT_TRUE(recorder.wait_event(file, WatchEventKind::Remove));

    // A refused root is still polled; the call succeeds.
    EXPECT_TRUE(watcher->watch(sandbox.path("full-root")).ok);
    EXPECT_TRUE(recorder.wait_error(sandbox.path("full-root")));
    sandbox.write_file(sandbox.path("full-root/r.md"), "r");
    EXPECT_TRUE(recorder.wait_event(sandbox.path("full-root/r.md"), WatchEventKind::Create));

    // Once watches are granted again the retry takes the folders over.
    {
        std::lock_guard lock(mutex);
        refused.clear();
    }
    write("full/deep/back.md");
    EXPECT_TRUE(recorder.wait_event(root + "/full/deep/back.md", WatchEventKind::Create));
    sandbox.write_file(sandbox.path("full-root/r2.md"), "r");
    EXPECT_TRUE(recorder.wait_event(sandbox.path("full-root/r2.md"), WatchEventKind::Create));
    EXPECT_EQ(watcher->polled_count(), 0u);
    // The tree, ok, full, full/deep and full-root.
    EXPECT_EQ(watcher->watch_count(), 5u);
    write("full/deep/watched.md");
    EXPECT_TRUE(recorder.wait_event(root + "/full/deep/watched.md"));
}

TEST_F(InotifyWatcherTest, FolderWithoutPermissionIsReported) {
    fs::create_directories(root + "/locked/inner");
    // Root is not held back by permission bits, so the body has to run as an ordinary user. Its
    // return value carries the outcome of the checks inside to the outer EXPECT_TRUE.
    EXPECT_TRUE(run_as_unprivileged(sandbox.root(), [&] {
        fs::permissions(root + "/locked", fs::perms::none);
        start();
        watch(root);
        auto error = recorder.wait_error(root + "/locked");
        // Given back before the checks, so the folder can be entered and removed again whatever
        // they find.
        fs::permissions(root + "/locked", fs::perms::owner_all);
        EXPECT_TRUE(error);
        EXPECT_EQ(watcher->polled_count(), 1u);
        return !HasFailure();
    }));
}
