/*
 * Drives the sync worker one turn at a time against real git repositories, with a clock moved by
 * hand so that minutes and hours pass at once. A test puts messages on the channel, runs turns,
 * then looks at the pending paths, project statuses, recorded app events and the remote's history.
 * The fixture builds the worker on first use, and a fetch started by a turn is waited for before
 * the test goes on. A derived fixture adds the inotify watcher and linking, and waits until the
 * events of its own writes have come back. Tests of the timing and path rules call those functions
 * directly.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <thread>

#include "base/file_digest.h"
#include "sync/background_fetch.h"
#include "git/cli_runner.h"
#include "git/git_runner.h"
#include "fake_cli_script.h"
#include "git_sandbox.h"
#include "app/link_folder.h"
#include "child_processes.h"
#include "sync/pulls.h"
#include "repo/sync_indicators.h"
#include "recording_app_handle.h"
#include "scoped_env.h"
#include "scoped_limits.h"
#include "sync/sync_worker.h"
#include "base/text_util.h"
#include "sync/watch_events.h"

namespace {
using namespace std::chrono_literals;
// Where the fixture's clock starts, so that expected instants can be written as offsets such as
// kStart + 60s.
const SyncInstant kStart = SyncInstant(1000h);

TEST(SyncWorkerRules, DebounceIsClampedToHalfAMinuteAndTenMinutes) {
    // 0 and 1000 rise to the floor of 30000 and 3600000 falls to the ceiling of 600000. 30001
    // passes unchanged, so values inside the range are not rounded to seconds. UINT64_MAX does not
    // fit a signed millisecond count and must still come out as the ceiling, not as a negative
    // time.
    const std::pair<std::uint64_t, std::chrono::milliseconds> cases[] = {
        {0, 30000ms}, {1000, 30000ms}, {30001, 30001ms}, {3600000, 600000ms}, {UINT64_MAX, 600000ms}};
    for (auto [ms, expected] : cases) {
        Preferences p;
        p.debounce_ms = ms;
        EXPECT_EQ(debounce_duration(p), expected) << ms;
    }
}

TEST(SyncWorkerRules, DueChangesDependOnModeFlushAndFullPrecisionQuiet) {
    // The two flags in the calls below are flush and automatic mode, in that order. At kStart +
    // 30s the old path has been quiet for exactly 30000 ms and is due, while the new one has been
    // quiet for 1 ms.
    PendingChanges pending{{"/r/old.md", kStart}, {"/r/new.md", kStart + 29999ms}};
    const SyncInstant now = kStart + 30s;
    using Paths = std::vector<std::string>;
    EXPECT_EQ(collect_due_changes(pending, false, true, 30000ms, now), Paths{"/r/old.md"});
    // One nanosecond short of the quiet time is not enough; rounding the elapsed time to
    // milliseconds first would make this path due too early.
    EXPECT_EQ(collect_due_changes(pending, false, true, 30000ms, now - 1ns), Paths{});
    EXPECT_EQ(collect_due_changes(pending, false, false, 30000ms, now + 1h), Paths{}) << "manual waits for a flush";
    EXPECT_EQ(collect_due_changes(pending, true, false, 30000ms, now).size(), 2u);
    // Collecting only reads the map. The due paths are still in it afterwards.
    EXPECT_EQ(pending.size(), 2u);
}

TEST(SyncWorkerRules, IgnoredChanges) {
    // .DS_Store counts only as the last name of a path, whereas node_modules, .git, .angular and
    // target count at any depth. Names are compared exactly, so another letter case or an extra
    // byte, as in "target\xff", does not match. Both "/" and "\" separate names. A file in .quenby
    // is not ignored by this rule; the worker treats it separately.
    const std::pair<const char*, bool> cases[] = {
        {"/home/u/docs/.DS_Store", true},
        {"/home/u/docs/.DS_Store/a.md", false},
        {"/home/u/docs/node_modules/x/a.md", true},
        {"/home/u/docs/Node_Modules/a.md", false},
        {"/home/u/docs/.git/index", true},
        {"/home/u/docs/.GIT/index", false},
        {"C:\\docs\\.angular\\cache", true},
        {"/srv/target/docs/a.md", true},
        {"/home/u/docs/target.md", false},
        {"/home/u/\xff/target\xff/a.md", false},
        {"/home/u/docs/.quenby/_history.json", false},
    };
    for (auto [path, ignored] : cases) EXPECT_EQ(is_ignored_change(path), ignored) << path;
}

TEST(SyncWorkerRules, EditorWorkFilesAreIgnoredByTheirLastName) {
    // The patterns look at the last name alone, so a folder called .swp hides nothing below it.
    // Forms with two ends need both: "#guide.md#" matches and "#guide.md" does not. A temporary
    // name needs some text before ".quenby-tmp-" and two numbers after it, which is why
    // "a.quenby-tmp-1" and "a.quenby-tmp-1-x" count as ordinary files.
    const std::pair<const char*, bool> cases[] = {
        {"/d/.guide.md.swp", true},      {"/d/.guide.md.swo", true},       {"/d/4913", true},
        {"/d/.#guide.md", true},         {"/d/#guide.md#", true},          {"/d/.~lock.plan.odt#", true},
        {"/d/.goutputstream-Q3X1Z2", true}, {"/d/.guide.md.kate-swp", true},
        {"/d/guide.swp", false},         {"/d/4914", false},               {"/d/#guide.md", false},
        {"/d/.~lock.plan.odt", false},   {"/d/.swp/guide.md", false},      {"/d/guide.md", false},
        // The program's own temporary files, by the form replace_file_unfollowed gives them.
        {"/d/.gitignore.quenby-tmp-0-1712345678901", true}, {"/d/.quenby-tmp-0-1", false},
        {"/d/a.quenby-tmp-1-x", false},  {"/d/a.quenby-tmp-1", false},     {"/d/a.quenby-tmp-1-2/b.md", false},
    };
    for (auto [path, ignored] : cases) EXPECT_EQ(is_ignored_change(path), ignored) << path;
}

TEST(SyncWorkerRules, ProjectFoldersAreTheLinkedOnesInOrder) {
    // An empty folder marks a project that is not linked; it is left out and the others keep their
    // order.
    std::vector<Project> projects = {{"a", "A", "/x", "", false, ""}, {"b", "B", "", "", false, ""},
                                     {"c", "C", "/y", "", false, ""}};
    EXPECT_EQ(collect_project_folders(projects), (std::vector<std::string>{"/x", "/y"}));
}

// Records what the worker asks of its watcher.
struct RecordingWatcher : RecursiveWatcher {
    // Points into the fixture's vector, which must outlive the watcher. The log is declared before
    // the worker there, so it is destroyed after it.
    std::vector<std::string>* log;
    explicit RecordingWatcher(std::vector<std::string>* l) : log(l) {}
    Outcome watch(const std::string& folder) override {
        log->push_back("watch " + folder);
        return Outcome::success("");
    }
    Outcome unwatch(const std::string& folder) override {
        log->push_back("unwatch " + folder);
        // Answers with a failure on purpose: a worker that gave up after a failed unwatch would
        // not send the watch that FolderMovedAwayIsToldOnceAndSyncsAgainOnceItIsBack expects right
        // after it.
        return Outcome::failure("not watched");
    }
};

class SyncWorkerTest : public ::testing::Test {
protected:
    SyncWorkerTest() {
        sandbox.make_remote("acme/docs");
        folder = sandbox.clone("acme/docs", "work");
        state.config.lock()->projects = {Project{"p1", "Docs", folder, "acme/docs", false, "cloud-1"}};
        // Below the floor of the debounce, so the quiet time in force is 30 seconds. That is why
        // the tests move the clock by 30s to make an edit due.
        state.config.lock()->preferences.debounce_ms = 1000;
    }

    void TearDown() override {
        // The fetch thread must not outlive the test's folders.
        fetch_running().wait(true);
        // `fetches` is the number of fetches that turn() has seen start, so this waits until the
        // last of them has announced its end.
        app->wait_for_count("status", "fetched", fetches);
    }

    // Builds the worker on the first call and hands out the same one afterwards. The receiver is
    // moved into it and real_watcher is read at that moment, so a test must choose its watcher
    // before its first turn. The clock's pause advances `now`, which means that a turn normally
    // leaves the clock up to a second later than it found it.
    SyncWorker& worker() {
        if (!worker_) {
            WorkerClock clock{[this] { return now; }, [this](std::chrono::milliseconds d) { now += d; }};
            WatcherFactory recording = [this](WatchHandler) -> Result<std::unique_ptr<RecursiveWatcher>> {
                watcher_log.push_back("create");
                // Refuses the first refuse_watchers requests. The counter then goes on below zero,
                // where the comparison stays false and requests succeed.
                if (refuse_watchers-- > 0) return Result<std::unique_ptr<RecursiveWatcher>>::failure("no");
                return Result<std::unique_ptr<RecursiveWatcher>>::success(std::make_unique<RecordingWatcher>(&watcher_log));
            };
            worker_ = std::make_unique<SyncWorker>(state, app, std::move(channel.second), clock,
                                                   real_watcher ? *real_watcher : recording);
        }
        return *worker_;
    }

    // One turn; a fetch it starts is waited for, so its git runs never overlap the test's.
    void turn() {
        // A fetch shows as a change of last_fetch(), which is set when it starts and not when it
        // ends. The value is therefore taken before the turn and compared after it.
        SyncInstant before = worker().last_fetch();
        worker().run_turn();
        if (worker().last_fetch() != before) {
            ++fetches;
            // A failed ASSERT in a helper returns from the helper only; the calling test goes on
            // with the failure recorded.
            ASSERT_TRUE(app->wait_for_count("status", "fetched", fetches));
        }
    }

    void send(SyncMsg message) { state.tx.lock()->send(std::move(message)); }
    // Stands in for the watcher: writes the file and reports it. The message carries no arrival
    // time, so the quiet time runs from the turn that reads it.
    void edit(const std::string& relative, const std::string& content) {
        sandbox.write_file(folder + "/" + relative, content);
        send(Changed{folder + "/" + relative});
    }
    // What the cycles sent, without the fetch thread's "fetched".
    std::vector<RecordingAppHandle::Event> events_but_fetched() const {
        std::vector<RecordingAppHandle::Event> events = app->events();
        std::erase_if(events, [](const auto& e) { return e.name == "status" && e.payload == "fetched"; });
        return events;
    }
    // A commit cycle opens with "syncing", so counting that event counts cycles. A timed pull
    // announces "synced" without it and is not included.
    size_t cycles() const { return app->count("status", "syncing"); }
    // Indexing the map adds an empty status for an unknown id, so this call can change what a test
    // sees if it counts statuses afterwards.
    ProjectStatus status(const std::string& id) { return (*state.statuses.lock())[id]; }
    std::string remote_log() { return sandbox.git_ok(folder, {"log", "--format=%s", "origin/main"}); }
    // Uses the worker directly and does not build it, so a turn or a call of worker() must come
    // first. The instants are dropped; only the paths are compared.
    std::set<std::string> pending() const {
        std::set<std::string> paths;
        for (const auto& [path, when] : worker_->pending_changes()) paths.insert(path);
        return paths;
    }

    // The order of the members is needed. The state is built from the sandbox and the channel
    // above it, and the worker comes last so that it is destroyed first, while the clock, the log
    // and the folders it refers to still exist.
    GitSandbox sandbox;
    std::string folder;
    std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
    std::pair<SyncSender, SyncReceiver> channel = make_channel<SyncMsg>();
    AppState state{sandbox.path("config.json"), Config{}, channel.first};
    SyncInstant now = kStart;
    std::vector<std::string> watcher_log;
    int refuse_watchers = 0;
    std::optional<WatcherFactory> real_watcher;
    // Kept by turn(). A test that calls run_turn() itself has to set the number by hand, or later
    // waits would be satisfied by an earlier fetch.
    size_t fetches = 0;
    std::unique_ptr<SyncWorker> worker_;
};

TEST_F(SyncWorkerTest, TwoSavesWithinTheDebounceGiveOneCycleAFullDebounceAfterTheSecond) {
    turn();
    edit("a.txt", "one\n");
    turn();
    now += 20s;
    const SyncInstant second = now;
    edit("a.txt", "two\n");
    turn();
    // The first save is more than 50 seconds old here, yet nothing runs: the second save restarted
    // the quiet time for the path.
    now = second + 30s - 1ms;
    turn();
    EXPECT_EQ(cycles(), 0u);
    EXPECT_EQ(pending(), std::set<std::string>{folder + "/a.txt"});

    now = second + 30s;
    turn();
    EXPECT_EQ(cycles(), 1u);
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(status("p1").detail, "Pushed; knowledge-base only");
    EXPECT_EQ(sandbox.read_file(folder + "/a.txt"), "two\n");
    EXPECT_EQ(remote_log(), "quenby: sync local edits\ninitial\n");
    // Another turn right after the commit must find nothing left to do, which shows that the
    // committed path was taken off the list.
    turn();
    EXPECT_EQ(cycles(), 1u);
}

TEST_F(SyncWorkerTest, ManualModeCollectsUntilSyncNow) {
    state.config.lock()->preferences.sync_mode = SyncMode::Manual;
    state.config.lock()->preferences.pull_interval_secs = 60;
    turn();
    edit("a.txt", "a\n");
    edit("b.txt", "b\n");
    // An hour is far beyond both the quiet time and the pull interval, so elapsed time alone can
    // start nothing in manual mode.
    now += 1h;
    turn();
    EXPECT_EQ(cycles(), 0u);
    EXPECT_EQ(pending().size(), 2u);
    EXPECT_EQ(worker().last_pull(), kStart) << "no timed pull in manual mode";

    // This edit has had no quiet time at all. The flush takes it along with the two old ones, as
    // the commit's file list below shows.
    edit("c.txt", "just now\n");
    send(SyncNow{});
    turn();
    EXPECT_EQ(cycles(), 1u);
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(sandbox.git_ok(folder, {"show", "--name-only", "--format=", "HEAD"}), "a.txt\nb.txt\nc.txt\n");
    // A SyncNow lasts one turn only.
    edit("d.txt", "d\n");
    turn();
    EXPECT_EQ(pending(), std::set<std::string>{folder + "/d.txt"});
}

TEST_F(SyncWorkerTest, IgnoredPathsNeverBecomePending) {
    for (const char* relative : {".DS_Store", "node_modules/x.js", ".git/HEAD", "sub/.angular/c", "target/out.md"})
        send(Changed{folder + "/" + relative});
    // These differ from the ignored names by letter case, or have .DS_Store as a folder, so they
    // must get through. Without them the test would also pass for a worker that dropped
    // everything.
    for (const char* relative : {"Node_Modules/x.md", ".GIT/x.md", "a/.DS_Store/b.md"}) send(Changed{folder + "/" + relative});
    turn();
    EXPECT_EQ(pending(), (std::set<std::string>{folder + "/Node_Modules/x.md", folder + "/.GIT/x.md",
                                                folder + "/a/.DS_Store/b.md"}));
}

TEST_F(SyncWorkerTest, FolderInsideTargetIgnoresEverything) {
    // The ignored name stands above the project's folder. The rule looks at the whole path, so an
    // edit inside never becomes pending, and a SyncNow with nothing pending runs no cycle.
    std::string inside = sandbox.path("target/docs");
    state.config.lock()->projects = {Project{"t", "T", inside, "", false, ""}};
    send(Changed{inside + "/a.md"});
    send(SyncNow{});
    turn();
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(cycles(), 0u);
}

TEST_F(SyncWorkerTest, OwnWriteIsDroppedWhileItsContentHoldsAndTheUsersEditCounts) {
    // The ignore block's .gitignore, told before it is written; the watcher
    // reports the one write more than once, and a save without change follows.
    const std::string file = folder + "/.gitignore";
    const std::string ours = "*.log\n";
    // The expectation must be on the channel before the changes it explains, because the worker
    // handles messages in order.
    send(ExpectWrite{file, sha256_hex(ours)});
    sandbox.write_file(file, ours);
    for (int i = 0; i < 3; ++i) send(Changed{file});
    turn();
    EXPECT_TRUE(pending().empty());
    // The entry stays after it has matched. One write can be reported several times, and if the
    // first report used the entry up, the second would count as the user's edit.
    EXPECT_EQ(worker().self_writes().size(), 1u);

    // The user's edit counts, and so does their putting our content back.
    sandbox.write_file(file, "*.tmp\n");
    send(Changed{file});
    turn();
    EXPECT_EQ(pending(), std::set<std::string>{file});
    // Differing content ends the expectation. That is why writing the same text back further down
    // counts as an edit, although its digest once matched.
    EXPECT_TRUE(worker().self_writes().empty());
    // Commits the user's edit first, so that the pending set below can hold only what the next
    // write adds.
    now += 30s;
    turn();
    sandbox.write_file(file, ours);
    send(Changed{file});
    turn();
    EXPECT_EQ(pending(), std::set<std::string>{file});

    // No file where one was expected: the removal counts.
    const std::string gone = folder + "/gone.md";
    // No file is created at this path. With nothing to hash, the expectation is dropped and the
    // path becomes pending.
    send(ExpectWrite{gone, std::string(64, '0')});
    send(Changed{gone});
    turn();
    EXPECT_EQ(pending(), (std::set<std::string>{file, gone}));
    EXPECT_TRUE(worker().self_writes().empty());
}

TEST_F(SyncWorkerTest, ScriptFolderChangesAreRecordedAsSelfWritesNotCommitted) {
    std::string file = folder + "/.quenby/_history.json";
    sandbox.write_file(file, "{\"h\":2}");
    send(Changed{file});
    // Nothing exists at this path, so no digest can be recorded for it and self_writes() ends with
    // one entry, not two.
    send(Changed{folder + "/.quenby/missing.json"});
    send(SyncNow{});
    turn();
    EXPECT_EQ(cycles(), 0u);
    EXPECT_EQ(worker().self_writes().size(), 1u);
    // The recorded digest is that of the file as it lies on disk, so the same change reported
    // again matches it and is dropped.
    EXPECT_EQ(worker().self_writes()[file], file_sha256_hex(file).value());
    send(Changed{file});
    turn();
    EXPECT_TRUE(pending().empty()) << "its own echo is dropped";
}

TEST_F(SyncWorkerTest, EachPathGoesToTheDeepestLinkedFolderHoldingIt) {
    // A "\" separates as "/" does; on disk "dade\guide" is a folder beside "dade".
    const std::string root = sandbox.root();
    // The second name contains a backslash, which is an ordinary character in a Linux file name.
    // On disk the two folders are therefore siblings, although the path rule treats one as lying
    // inside the other.
    const std::string outer = root + "/dade", inner = root + "/dade\\guide";
    const std::string outer2 = root + "/srv/a", inner2 = root + "/srv/a/b";
    for (const std::string* made : {&outer, &inner, &inner2}) std::filesystem::create_directories(*made);
    // In the first pair the outer folder is listed before the inner one, in the second pair after
    // it. The deepest folder must win whatever the order.
    state.config.lock()->projects = {Project{"unlinked", "U", "", "", false, ""},
                                     Project{"outer", "O", outer, "", false, ""},
                                     Project{"inner", "I", inner, "", false, ""},
                                     Project{"inner2", "I2", inner2, "", false, ""},
                                     Project{"outer2", "O2", outer2, "", false, ""}};
    // "dade2" begins with the letters of "dade" but is another folder, so a plain prefix
    // comparison would assign it wrongly. Neither it nor the path under "elsewhere" belongs to a
    // project, which leaves two cycles.
    for (const std::string& path : {inner + "\\a.md", root + "/dade2\\a.md", inner2 + "/c.md", root + "/elsewhere/d.md"})
        send(Changed{path});
    send(SyncNow{});
    turn();
    // None of these folders is a checkout, so every cycle that runs ends at the work-tree check.
    auto statuses = *state.statuses.lock();
    EXPECT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses["inner"].detail, "Folder is not a git repository");
    EXPECT_EQ(statuses["inner2"].detail, "Folder is not a git repository");
    EXPECT_EQ(cycles(), 2u);
}

// A second project cloned inside the first, listed after it.
class NestedFolders : public SyncWorkerTest {
protected:
    NestedFolders() {
        sandbox.make_remote("acme/inner");
        // The clone lies inside the first project's work tree, so a path in it begins with both
        // projects' folders.
        inner = sandbox.clone("acme/inner", "work/inner");
        state.config.lock()->projects.push_back(Project{"p2", "Inner", inner, "acme/inner", false, ""});
    }
    std::string inner;
};

TEST_F(NestedFolders, EachEditReachesTheRepositoryOfTheFolderItLiesIn) {
    turn();
    edit("inner/page.txt", "inner\n");
    edit("top.txt", "outer\n");
    turn();
    now += 30s;
    turn();
    EXPECT_EQ(status("p1").detail, "Pushed; knowledge-base only");
    EXPECT_EQ(status("p2").detail, "Pushed; knowledge-base only");
    // The newest commit on each remote holds exactly one file, so neither edit was staged in the
    // other repository as well.
    EXPECT_EQ(sandbox.git_ok(folder, {"show", "--name-only", "--format=", "origin/main"}), "top.txt\n");
    EXPECT_EQ(sandbox.git_ok(inner, {"show", "--name-only", "--format=", "origin/main"}), "page.txt\n");
}

TEST_F(NestedFolders, EachFolderPullIsHeldBackByItsOwnPendingEditsAlone) {
    state.config.lock()->preferences.pull_interval_secs = 60;
    turn();
    // One pass with an edit pending in each folder in turn; both remotes have
    // a new commit every time.
    for (const std::string* pending_in : {&inner, &folder}) {
        const std::string* other = pending_in == &inner ? &folder : &inner;
        // The third argument is the content of the file. It differs between the two passes, so
        // each pass really has a new commit to push.
        const std::string outer_theirs = sandbox.push_upstream_commit("acme/docs", "theirs.txt", *pending_in);
        const std::string inner_theirs = sandbox.push_upstream_commit("acme/inner", "theirs.txt", *pending_in);
        const std::string held_head = sandbox.git_ok(*pending_in, {"rev-parse", "HEAD"});
        sandbox.write_file(*pending_in + "/mine.txt", "pending\n");
        send(Changed{*pending_in + "/mine.txt"});
        // The earliest instant at which a pull is due with a 60 second interval. The edit is read
        // in that same turn, so it is pending but not yet quiet long enough to be committed.
        const SyncInstant pass = worker().last_pull() + 60s;
        now = pass;
        turn();
        // The time of the last pull moves on even though one of the two folders was held back; the
        // pass counts for all projects together.
        ASSERT_EQ(worker().last_pull(), pass);
        EXPECT_EQ(pending(), std::set<std::string>{*pending_in + "/mine.txt"});
        EXPECT_EQ(sandbox.git_ok(*pending_in, {"rev-parse", "HEAD"}), held_head) << *pending_in;
        const std::string& theirs = other == &folder ? outer_theirs : inner_theirs;
        // The upstream commit being an ancestor of HEAD proves that the pull reached this folder,
        // also if HEAD has local commits on top.
        EXPECT_TRUE(sandbox.git(*other, {"merge-base", "--is-ancestor", theirs, "HEAD"}).ok) << *other;
        now += 30s;
        turn();  // the edit is committed, so the next pass starts clean
    }
}

TEST_F(SyncWorkerTest, EditorRewritingAFileHoldsThePullBackThreePassesAtMost) {
    sandbox.commit_file(folder, ".obsidian/workspace.json", "{}\n", "workspace");
    sandbox.git_ok(folder, {"push", "-q"});
    state.config.lock()->preferences.pull_interval_secs = 60;
    const std::string theirs = sandbox.push_upstream_commit("acme/docs", "theirs.md", "# Theirs\n");
    turn();
    // Rewritten every ten seconds, so never quiet long enough to commit; the
    // pull that runs sets it aside and puts it back.
    std::vector<bool> pulled;
    // A turn takes 1 s of the clock and the loop adds 9 s, so the file is rewritten every 10 s and
    // never reaches 30 quiet seconds. A pull pass comes about every sixth rewrite, and the loop
    // ends after eight passes.
    for (int rewrite = 0; pulled.size() < 8; ++rewrite) {
        const std::string content = "{\"rewrite\":" + std::to_string(rewrite) + "}\n";
        edit(".obsidian/workspace.json", content);
        const SyncInstant before = worker().last_pull();
        const size_t pulls_before = app->count("status", "synced");
        turn();
        now += 9s;
        // Only turns in which a pull pass took place are recorded. The entry is true when the pass
        // sent a "synced" event, meaning that the pull ran, and false when the pending edit held
        // it back.
        if (worker().last_pull() == before) continue;
        pulled.push_back(app->count("status", "synced") > pulls_before);
        EXPECT_EQ(pending(), std::set<std::string>{folder + "/.obsidian/workspace.json"});
        // Checked after held and completed passes alike: the file must contain the newest rewrite,
        // so a pull never costs the user text.
        EXPECT_EQ(sandbox.read_file(folder + "/.obsidian/workspace.json"), content);
        if (pulled.size() == 4) {
            EXPECT_EQ(status("p1").detail, "Pulled");
            EXPECT_EQ(sandbox.read_file(folder + "/theirs.md"), "# Theirs\n");
        }
    }
    // Three passes are held back and the fourth goes through, after which the count starts again;
    // hence the same pattern of four twice.
    EXPECT_EQ(pulled, (std::vector<bool>{false, false, false, true, false, false, false, true}));
    EXPECT_EQ(cycles(), 0u);
}

TEST_F(SyncWorkerTest, PendingPathsOfAnUnlinkedProjectAreDroppedWhenDue) {
    turn();
    edit("a.txt", "x\n");
    turn();
    // The folder is emptied while the path is still waiting. Once due, it belongs to no project
    // and must be dropped, or it would stay pending for ever.
    state.config.lock()->projects[0].folder = "";
    now += 31s;
    turn();
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(cycles(), 0u);
}

TEST_F(SyncWorkerTest, WatcherIsCreatedOnFirstWatchAndRetriedAfterAFailure) {
    // One refusal, traced through the messages: the first Unwatch creates nothing, the Watch of /a
    // tries and fails, the Watch of /b tries again and succeeds. The log therefore has two
    // "create" entries and no "watch /a".
    refuse_watchers = 1;
    send(Unwatch{"/a"});
    send(Watch{"/a"});
    send(Watch{"/b"});
    send(Unwatch{"/b"});
    turn();
    EXPECT_TRUE(worker().has_watcher());
    EXPECT_EQ(watcher_log, (std::vector<std::string>{"create", "create", "watch /b", "unwatch /b"}));
    send(Watch{"/c"});
    turn();
    EXPECT_EQ(watcher_log.back(), "watch /c");
    // Still two after a further turn: a watcher that exists is kept and used for the new folder.
    EXPECT_EQ(std::count(watcher_log.begin(), watcher_log.end(), "create"), 2);
}

TEST_F(SyncWorkerTest, EditsMadeWhileNotWatchedAreTakenInWhenTheWatchBegins) {
    sandbox.commit_file(folder, ".gitignore", "*.log\n");
    sandbox.commit_file(folder, "guide/kept.md", "kept\n");
    sandbox.commit_file(folder, "hunks.md", "one\ntwo\n");
    sandbox.git_ok(folder, {"push", "-q"});
    sandbox.write_file(folder + "/README.md", "edited while stopped\n");
    sandbox.write_file(folder + "/guide/new page.md", "new\n");
    sandbox.write_file(folder + "/debug.log", "ignored by the repository\n");
    // A deletion leaves no file to look at, so it can only be found by asking git what differs
    // from the last commit.
    QFile::remove(QString::fromStdString(folder + "/guide/kept.md"));
    // What the user staged by hand is theirs to commit, also with more edits on top.
    sandbox.write_file(folder + "/secret.env", "API_KEY=x\n");
    sandbox.git_ok(folder, {"add", "secret.env"});
    sandbox.write_file(folder + "/hunks.md", "one staged\ntwo\n");
    sandbox.git_ok(folder, {"add", "hunks.md"});
    sandbox.write_file(folder + "/hunks.md", "one staged\ntwo not yet\n");
    // As the watcher spells it: the folder's normal form.
    const std::string as_watched = sandbox.path("work");

    // The odd spelling is passed to the watcher as it stands, but the paths taken in must have the
    // normal form, or they would not match what the watcher reports later.
    send(Watch{folder + "/./"});
    turn();
    EXPECT_EQ(watcher_log, (std::vector<std::string>{"create", "watch " + folder + "/./"}));
    // debug.log is absent because .gitignore covers it, and secret.env and hunks.md because they
    // are staged.
    EXPECT_EQ(pending(), (std::set<std::string>{as_watched + "/README.md", as_watched + "/guide/kept.md",
                                                as_watched + "/guide/new page.md"}));
    now += 30s;
    turn();
    EXPECT_EQ(status("p1").detail, "Pushed; knowledge-base only");
    EXPECT_EQ(sandbox.git_ok(folder, {"show", "--name-status", "--format=", "origin/main"}),
              "A\t.quenby/_var_snapshot.json\nM\tREADME.md\nD\tguide/kept.md\nA\tguide/new page.md\n");
    // The first letter describes the index and the second the work tree. "MM" means that the
    // staged part and the later edit of hunks.md are both still there, and "A " that secret.env is
    // still staged and uncommitted.
    EXPECT_EQ(sandbox.git_ok(folder, {"status", "--porcelain", "--", "secret.env", "hunks.md"}), "MM hunks.md\nA  secret.env\n");
}

TEST_F(SyncWorkerTest, FolderMissingAtTheStartIsWatchedOnceItIsBack) {
    const std::string away = sandbox.path("away");
    std::filesystem::rename(folder, away);
    // This test needs a watcher that notices a folder coming back, which the recording one cannot
    // do. It is set before the first turn builds the worker.
    real_watcher = [](WatchHandler handler) { return create_recursive_watcher(std::move(handler), {20ms}); };
    send(Watch{folder});
    turn();
    ASSERT_TRUE(worker().has_watcher());
    EXPECT_TRUE(pending().empty());

    std::filesystem::rename(away, folder);
    sandbox.write_file(folder + "/back.md", "written once the folder is back\n");
    // The watcher works in real time while the worker's clock is moved by hand, so the loop sleeps
    // between turns. It gives up after 400 rounds of 25 ms, about 10 seconds of sleeping.
    for (int i = 0; i < 400 && pending().count(folder + "/back.md") == 0; ++i) {
        std::this_thread::sleep_for(25ms);
        turn();
    }
    ASSERT_EQ(pending().count(folder + "/back.md"), 1u);
    now += 30s;
    turn();
    EXPECT_EQ(status("p1").state, ProjectState::Synced) << status("p1").detail;
    EXPECT_EQ(sandbox.git_ok(folder, {"show", "origin/main:back.md"}), "written once the folder is back\n");
}

TEST_F(SyncWorkerTest, FolderMovedAwayIsToldOnceAndSyncsAgainOnceItIsBack) {
    // The same sentence is expected as the project's status, as the notification after the
    // project's name, and as the detail of a manual sync.
    const std::string gone = "Folder not found: " + folder + ". Syncing resumes when it is back.";
    state.config.lock()->preferences.pull_interval_secs = 60;
    send(Watch{folder});
    turn();
    edit("a.txt", "x\n");
    turn();
    now += 30s;
    turn();
    ASSERT_EQ(status("p1").detail, "Pushed; knowledge-base only");

    const std::string away = sandbox.path("away");
    std::filesystem::rename(folder, away);
    send(Changed{folder});  // the watcher's word of the move
    now += 30s;
    turn();
    EXPECT_EQ(status("p1"), (ProjectStatus{"p1", ProjectState::Pending, gone}));
    EXPECT_EQ(app->notifications(), std::vector<std::string>{"Docs: " + gone});
    // Turns, a timed pull and a manual sync meanwhile say nothing more.
    for (int i = 0; i < 3; ++i) {
        now += 60s;
        turn();
    }
    // A manual sync answers with a failure and the same text, but must not notify the user a
    // second time.
    std::vector<SyncResult> results = sync_now(state, *app);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (SyncResult{"p1", "cloud-1", false, gone}));
    turn();
    EXPECT_EQ(app->notifications().size(), 1u);
    EXPECT_EQ(status("p1").detail, gone);
    // The one cycle is the commit made before the move; no cycle was started on a folder that was
    // not there.
    EXPECT_EQ(cycles(), 1u);

    // Back, with an edit made while it was away: watched again, the edit taken in from git.
    sandbox.write_file(away + "/b.txt", "written while away\n");
    std::filesystem::rename(away, folder);
    watcher_log.clear();
    turn();
    // The old watch is given up before the new one is requested, although the recording watcher
    // answers the unwatch with a failure.
    EXPECT_EQ(watcher_log, (std::vector<std::string>{"unwatch " + folder, "watch " + folder}));
    EXPECT_EQ(status("p1").detail, "Pushed; knowledge-base only") << "the status from before it went";
    EXPECT_EQ(pending(), std::set<std::string>{folder + "/b.txt"});
    now += 30s;
    turn();
    EXPECT_EQ(status("p1").detail, "Pushed; knowledge-base only");
    EXPECT_EQ(sandbox.git_ok(folder, {"show", "origin/main:b.txt"}), "written while away\n");

    // Gone once more: that is news again.
    std::filesystem::rename(folder, away);
    turn();
    // The text appears twice because the return in between made the folder's absence news again.
    EXPECT_EQ(app->notifications(), (std::vector<std::string>{"Docs: " + gone, "Docs: " + gone}));
    std::filesystem::rename(away, folder);
}

TEST_F(SyncWorkerTest, StoredFolderTextNeedNotBeInNormalForm) {
    ScopedEnv script("QUENBY_REWRITE_CLI", std::string(QUENBY_CLI_SCRIPT));
    // The folder must exist: the system resolves "elsewhere/.." on disk, and the stored path would
    // otherwise lead nowhere.
    QDir().mkpath(QString::fromStdString(sandbox.path("elsewhere")));
    const std::string stored = sandbox.path("elsewhere/../work");
    state.config.lock()->projects[0].folder = stored;
    state.config.lock()->preferences.pull_interval_secs = 60;
    turn();
    sandbox.write_file(folder + "/page.md", "# page\n");
    // The change is reported under the normal path while the project is stored with "..". The two
    // must be recognised as the same folder, or the pending edit would not hold back the pull and
    // would be dropped once due.
    send(Changed{folder + "/page.md"});  // the watcher's spelling
    now += 59s;
    turn();
    now += 1s;
    turn();
    EXPECT_EQ(app->count("status", "synced"), 0u) << "the pending edit holds the timed pull back";
    now += 30s;
    turn();
    EXPECT_EQ(status("p1").detail, "Pushed; knowledge-base only");
    EXPECT_EQ(remote_log(), "quenby: sync local edits\ninitial\n");
    // The script's snapshot comes back from the watcher as its own write.
    send(Changed{folder + "/.quenby/_var_snapshot.json"});
    turn();
    EXPECT_TRUE(pending().empty());
    // Normalising is for comparison only; the text in the configuration stays as it was written.
    EXPECT_EQ(state.config.lock()->projects[0].folder, stored);
}

TEST_F(SyncWorkerTest, TimedPullPeriodIsAtLeastAMinuteOfWholeSeconds) {
    state.config.lock()->preferences.pull_interval_secs = 10;
    turn();
    // The setting of 10 seconds is raised to 60, so nothing happens at 59.999 s and the pull comes
    // at 60 s.
    now = kStart + 60s - 1ms;
    turn();
    EXPECT_EQ(worker().last_pull(), kStart);
    now = kStart + 60s;
    turn();
    EXPECT_EQ(worker().last_pull(), kStart + 60s);

    state.config.lock()->preferences.pull_interval_secs = 90;
    // The last pull was at kStart + 60s, so the next is due 90 s later, at kStart + 150s. 89.999 s
    // must not be rounded up to 90.
    now = kStart + 60s + 89s + 999ms;
    turn();
    EXPECT_EQ(worker().last_pull(), kStart + 60s);
    now = kStart + 150s;
    turn();
    EXPECT_EQ(worker().last_pull(), kStart + 150s);
}

TEST_F(SyncWorkerTest, FetchedIsEmittedAboutEveryMinuteEvenWithoutProjects) {
    state.config.lock()->projects.clear();
    turn();
    EXPECT_EQ(fetches, 1u) << "the first turn fetches";
    now = kStart + 59s;
    turn();
    EXPECT_EQ(fetches, 1u);
    now = kStart + 60s;
    turn();
    EXPECT_EQ(fetches, 2u);
    // The two fetches are the only events. Without projects, neither a pull nor a cycle may
    // announce anything.
    EXPECT_EQ(app->event_names(), (std::vector<std::string>{"status", "status"}));
}

TEST_F(SyncWorkerTest, FirstTurnFetchesHoweverYoungTheClock) {
    // Launched at login just after boot, the monotonic clock is only seconds old.
    now = SyncInstant(10s);
    turn();
    EXPECT_EQ(fetches, 1u);
    // Only where the clock's range ends does the back-dating give way to the start.
    WorkerClock oldest{[] { return SyncInstant::min(); }, [](std::chrono::milliseconds) {}};
    SyncWorker edge(state, app, make_channel<SyncMsg>().second, oldest);
    EXPECT_EQ(edge.last_fetch(), SyncInstant::min());
}

TEST_F(SyncWorkerTest, FetchUpdatesTheRemoteBranches) {
    std::string other = sandbox.clone("acme/docs", "other");
    // Gives the remote a second branch, which the next fetch records in the project's clone as
    // origin/old. It is then deleted on the remote, so the worker's fetch has a stale reference to
    // prune.
    sandbox.git_ok(other, {"push", "-q", "origin", "HEAD:old"});
    sandbox.git_ok(folder, {"fetch", "-q"});
    std::string theirs = sandbox.commit_file(other, "b.md", "b\n");
    sandbox.git_ok(other, {"push", "-q"});
    sandbox.git_ok(other, {"push", "-q", "origin", "--delete", "old"});
    // The remote side sees the fetch's environment: a credential prompt would
    // hold the fetch thread, and with it every later fetch, for ever.
    const std::string seen = sandbox.path("prompt-setting");
    const std::string script = sandbox.path("recording-upload-pack.sh");
    // Replaces the program that serves the remote side with a script that notes the variable and
    // then hands over to the real one, so the fetch still completes.
    sandbox.write_file(script, "echo \"[$GIT_TERMINAL_PROMPT]\" > '" + seen + "'\nexec git-upload-pack \"$@\"\n");
    sandbox.git_ok(folder, {"config", "remote.origin.uploadpack", "sh " + script});
    // Set to 1 in the test's own environment, so the 0 found below can come only from the fetch
    // setting it.
    ScopedEnv prompting("GIT_TERMINAL_PROMPT", "1");
    turn();
    EXPECT_EQ(trim_unicode(sandbox.git_ok(folder, {"rev-parse", "origin/main"})), theirs);
    EXPECT_EQ(sandbox.git_ok(folder, {"branch", "-r", "--list", "origin/old"}), "") << "a deleted branch is pruned";
    EXPECT_EQ(sandbox.read_file(seen), "[0]\n");
}

TEST_F(SyncWorkerTest, NoSecondFetchWhileOneRuns) {
    // The fetch's upload-pack waits on a pipe until the test opens it.
    std::string gate = sandbox.path("gate");
    // Opening a FIFO for reading waits until someone opens it for writing. The script's cat
    // therefore holds the fetch for exactly as long as the test wants.
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    std::string script = sandbox.path("gated-upload-pack.sh");
    sandbox.write_file(script, "cat '" + gate + "' >/dev/null\nexec git-upload-pack \"$@\"\n");
    sandbox.git_ok(folder, {"config", "remote.origin.uploadpack", "sh " + script});

    // Called directly because turn() would wait for a "fetched" event that cannot come while the
    // gate is closed.
    worker().run_turn();
    const SyncInstant started = worker().last_fetch();
    EXPECT_EQ(started, kStart);
    ASSERT_TRUE(fetch_running().load());
    // Well past the fetch period, short of the pull period (whose pull would meet the same gate).
    now += 2min;
    worker().run_turn();
    // Two minutes have passed, twice the fetch period, and yet the start time is unchanged: a
    // running fetch keeps the next one from starting.
    EXPECT_EQ(worker().last_fetch(), started);
    EXPECT_EQ(app->count("status", "fetched"), 0u);

    // This open waits for the reader in turn. Closing the pipe straight away gives cat its end of
    // file, and the script goes on to the real upload-pack.
    int writer = ::open(gate.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ::close(writer);
    fetch_running().wait(true);
    ASSERT_TRUE(app->wait_for_count("status", "fetched", 1));
    // The fetch was started by run_turn(), so turn() did not count it; without this line the next
    // wait would be met by the old event.
    fetches = 1;
    // The next turn after it ended starts the next fetch.
    sandbox.git_ok(folder, {"config", "--unset", "remote.origin.uploadpack"});
    turn();
    EXPECT_EQ(fetches, 2u);
    EXPECT_GT(worker().last_fetch(), started);
}

// Collects what on_watch_event sends.
class WatchEvents : public ::testing::Test {
protected:
    // Empties the channel without waiting. std::get throws if the message is of another kind, so
    // the helper also checks that nothing but Changed was sent.
    std::vector<std::string> sent() {
        std::vector<std::string> paths;
        SyncMsg message;
        while (channel.second.try_recv(message) == RecvStatus::Item) paths.push_back(std::get<Changed>(message).path);
        return paths;
    }
    GitSandbox sandbox;
    std::pair<SyncSender, SyncReceiver> channel = make_channel<SyncMsg>();
    // Made from a copy of the sender, so the channel has to be declared first.
    Locked<SyncSender> tx{"tx", channel.first};
};

TEST_F(WatchEvents, EveryPathOfAnEventIsSentInOrder) {
    // A rename carries two paths and both are sent, the old one so that its removal is committed.
    // The event without paths after it must send nothing.
    on_watch_event(tx, WatchResult{false, {WatchEventKind::Rename, {"/r/old.md", "/r/new.md"}}, {}});
    on_watch_event(tx, WatchResult{false, {WatchEventKind::Other, {}}, {}});
    on_watch_event(tx, WatchResult{false, {WatchEventKind::Modify, {"/r/a.md"}}, {}});
    EXPECT_EQ(sent(), (std::vector<std::string>{"/r/old.md", "/r/new.md", "/r/a.md"}));
}

TEST_F(WatchEvents, ErrorAsksTheWorkerToRescanEachFolder) {
    // An error does not say which files were affected, so a Rescan goes out for each folder named
    // in it instead of single changes.
    on_watch_event(tx, WatchResult{true, {}, {"queue overflow", {"/r/guide", "/elsewhere"}}});
    std::vector<std::string> folders;
    SyncMsg message;
    while (channel.second.try_recv(message) == RecvStatus::Item) folders.push_back(std::get<Rescan>(message).folder);
    EXPECT_EQ(folders, (std::vector<std::string>{"/r/guide", "/elsewhere"}));
}

TEST_F(SyncWorkerTest, RescanTakesInWhatGitSeesUnderTheFolder) {
    sandbox.commit_file(folder, "guide/old.md", "old\n");
    sandbox.commit_file(folder, "guide/gone.md", "gone\n");
    sandbox.commit_file(folder, "top.md", "top\n");
    // A rename is two changes for the commit, one path that disappears and one that appears, so
    // both names are expected below. It is already staged by git mv and is still taken in, unlike
    // staged files when a watch begins.
    sandbox.git_ok(folder, {"mv", "guide/old.md", "guide/new name.md"});
    QFile::remove(QString::fromStdString(folder + "/guide/gone.md"));
    sandbox.write_file(folder + "/guide/deep/fresh.md", "new\n");
    sandbox.write_file(folder + "/top.md", "edited\n");

    Locked<SyncSender>& tx = state.tx;
    // The second folder is not a repository. It must add nothing and must not keep the first one
    // from being scanned.
    on_watch_event(tx, WatchResult{true, {}, {"queue overflow", {folder + "/guide", sandbox.path("not-a-repo")}}});
    turn();
    EXPECT_EQ(pending(), (std::set<std::string>{folder + "/guide/deep/fresh.md", folder + "/guide/gone.md",
                                                folder + "/guide/new name.md", folder + "/guide/old.md"}));

    on_watch_event(tx, WatchResult{true, {}, {"could not watch", {folder}}});
    turn();
    // The rescan of the whole folder adds top.md, which lies outside guide: four paths and one
    // more make five.
    EXPECT_EQ(pending().size(), 5u);
}

TEST_F(WatchEvents, RecoveryLeavesTheIndexToTheWorker) {
    // The worker may be staging in the same folder: the recovery's status must
    // not take the index lock to refresh stale entries.
    sandbox.make_remote("acme/docs");
    std::string folder = sandbox.clone("acme/docs", "work");
    sandbox.commit_file(folder, "a.md", "a\n");
    // Changes the file's time but not its content, so the entry in the index looks stale. An
    // ordinary git status would then refresh the index and write it back.
    struct timeval past[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(::utimes((folder + "/a.md").c_str(), past), 0);
    const std::string index = sandbox.read_file(folder + "/.git/index");
    EXPECT_TRUE(changed_paths_under(folder, true).empty());
    // Compares the bytes of the index before and after, since a rewrite would prove that the lock
    // had been taken.
    EXPECT_EQ(sandbox.read_file(folder + "/.git/index"), index);
}
}  // namespace

namespace {
// The whole road with the stand-in script: an edit, quiet time, evaluation,
// commit, push and the events the page acts on.
TEST_F(SyncWorkerTest, QuietEditIsEvaluatedCommittedPushedAndAnnounced) {
    ScopedEnv script("QUENBY_REWRITE_CLI", std::string(QUENBY_CLI_SCRIPT));
    sandbox.write_file(folder + "/.quenby/triggers.json",
                       R"([{"id":"title","pattern":"^# (.*)$"},{"id":"owner","match":"Owner:"}])");
    sandbox.write_file(folder + "/guide/a.md", "# Old\nOwner: ann\n");
    // Records the old values before the edit. Title then goes from Old to New and owner from ann
    // to bob, which makes the two triggers expected below.
    ASSERT_TRUE(run_cli({"seed-snapshot", folder}).ok);
    sandbox.git_ok(folder, {"add", "-A"});
    sandbox.git_ok(folder, {"commit", "-q", "-m", "linked"});
    sandbox.git_ok(folder, {"push", "-q"});

    turn();
    edit("guide/a.md", "# New\nOwner: bob\n");
    turn();
    now += 30s;
    turn();

    EXPECT_EQ(status("p1").state, ProjectState::Synced);
    EXPECT_EQ(status("p1").detail, "Pushed; 2 trigger(s)");
    std::vector<RecordingAppHandle::Event> events = events_but_fetched();
    // The order is part of what is tested: the status is "synced" before the triggers are
    // announced, and the history event comes last.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].payload, "syncing");
    EXPECT_EQ(events[1].payload, "synced");
    EXPECT_EQ(events[2].name, "triggers_fired");
    EXPECT_EQ(events[3].name, "history");
    nlohmann::json fired = events[2].payload;
    EXPECT_EQ(fired["fired"].size(), 2u);
    // The announced commit must be the one that the remote has, not merely a local one.
    EXPECT_EQ(fired["commit"], trim_unicode(sandbox.git_ok(folder, {"rev-parse", "origin/main"})));
    EXPECT_EQ(app->notifications(), std::vector<std::string>{"Docs matched 2 trigger(s) \u2014 signing cloud invoke"});
    // An empty status shows that the cycle left none of the script's files changed or untracked in
    // the user's folder.
    EXPECT_EQ(sandbox.git_ok(folder, {"status", "--porcelain"}), "");

    // The script's own write comes back from the watcher and is let go.
    send(Changed{folder + "/.quenby/_var_snapshot.json"});
    turn();
    EXPECT_TRUE(pending().empty());
}
}  // namespace

namespace {
// The real inotify watcher, linking through link_folder, the timed pull and
// manual sync. The watcher's handler is observed on its way to the worker so
// the test can wait for the events of its own writes.
class SyncRoad : public SyncWorkerTest {
protected:
    SyncRoad() {
        std::string seed = sandbox.path("seed/acme/docs");
        sandbox.write_file(seed + "/.quenby/triggers.json",
                           R"([{"id":"title","pattern":"^# (.*)$"},{"id":"owner","match":"Owner:"}])");
        sandbox.write_file(seed + "/guide.md", "# Old\nOwner: ann\n");
        sandbox.write_file(seed + "/notes.txt", "base\n");
        sandbox.git_ok(seed, {"add", "-A"});
        sandbox.git_ok(seed, {"commit", "-q", "-m", "triggers"});
        sandbox.git_ok(seed, {"push", "-q", "origin", "HEAD:main"});
        state.config.lock()->projects.clear();
        state.config.lock()->preferences.pull_interval_secs = 1000000;  // pulls only when a test lowers it
        // Wraps the worker's handler to note created paths on the way. It has to be set before the
        // first turn in this constructor, which creates the watcher.
        real_watcher = [this](WatchHandler handler) {
            return create_recursive_watcher([this, handler](const WatchResult& result) {
                if (!result.is_error && result.event.kind == WatchEventKind::Create) {
                    std::lock_guard lock(seen_mutex);
                    for (const auto& p : result.event.paths) created.push_back(p);
                }
                seen_changed.notify_all();
                // Called after the notification, so settle() may wake before its marker is on the
                // channel. That does no harm: the earlier events are already there, and the
                // marker's own path is ignored.
                handler(result);
            });
        };
        linked = sandbox.path("linked");
        QDir().mkpath(QString::fromStdString(linked));
        Outcome link = link_folder(state, *app, linked, "Docs", "acme/docs", false, std::string("cloud-1"));
        EXPECT_TRUE(link.ok) << link.text;
        turn();  // creates the watcher and watches the folder
        settle();
        // Git reports the script's files of the link when the watch begins;
        // they, like the ignore block, are the program's own writes.
        EXPECT_TRUE(pending().empty());
        // Passing the quiet time without a cycle shows that linking left nothing behind that would
        // fall due later, so the tests start from zero cycles.
        now += 30s;
        turn();
        EXPECT_TRUE(pending().empty());
        EXPECT_EQ(cycles(), 0u);
    }

    // The watcher's handler uses the members below and may still run for a late
    // event, and the script variable must stay while it could start git: the
    // worker and its watcher go before them.
    ~SyncRoad() override { worker_.reset(); }

    // Every event of the test's writes so far has reached the worker's channel:
    // the watcher reports in order, so the echo of one more write comes last.
    // The marker is made afresh and only its creation counts: one write gives
    // several change events, and a late one of the previous marker must not
    // pass for this one's echo.
    void settle() {
        // The marker uses an ignored name, so that waiting for it never adds a pending path of its
        // own.
        std::string marker = linked + "/.DS_Store";
        std::error_code ignored;
        std::filesystem::remove(marker, ignored);
        std::unique_lock lock(seen_mutex);
        // Counted after the old marker was removed and before the new one is written, so a higher
        // count can only mean this write.
        auto before = std::count(created.begin(), created.end(), marker);
        // Released while the file is written, because the watcher's handler needs the same mutex
        // to record the creation.
        lock.unlock();
        sandbox.write_file(marker, std::to_string(before));
        lock.lock();
        ASSERT_TRUE(seen_changed.wait_for(lock, 30s, [&] { return std::count(created.begin(), created.end(), marker) > before; }));
        lock.unlock();
        // The events are now on the channel; this turn makes the worker read them.
        turn();
    }

    void write_and_settle(const std::string& relative, const std::string& content) {
        sandbox.write_file(linked + "/" + relative, content);
        settle();
    }

    std::string linked;
    std::mutex seen_mutex;
    std::condition_variable seen_changed;
    std::vector<std::string> created;  // paths of the watcher's creation events
    // Members are initialised before the constructor's body runs, so linking already finds the
    // script.
    ScopedEnv script{"QUENBY_REWRITE_CLI", std::string(QUENBY_CLI_SCRIPT)};
};

TEST_F(SyncRoad, EditCommitPullAndConflict) {
    ASSERT_EQ(state.config.lock()->projects.size(), 1u);
    const std::string id = state.config.lock()->projects[0].id;
    // Linking has sent events too. Their number is remembered so that they can be cut off before
    // the cycle's four events are checked.
    size_t seen_events = events_but_fetched().size();

    write_and_settle("guide.md", "# New\nOwner: bob\n");
    EXPECT_EQ(pending(), std::set<std::string>{linked + "/guide.md"});
    now += 30s;
    turn();
    EXPECT_EQ(status(id).detail, "Pushed; 2 trigger(s)");
    std::vector<RecordingAppHandle::Event> events = events_but_fetched();
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(seen_events));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].payload, "syncing");
    EXPECT_EQ(events[1].payload, "synced");
    EXPECT_EQ(events[2].name, "triggers_fired");
    EXPECT_EQ(events[2].payload["localProjectId"], id);
    EXPECT_EQ(events[3].name, "history");
    EXPECT_EQ(app->notifications().back(), "Docs matched 2 trigger(s) \u2014 signing cloud invoke");

    // The echoes of the script's files and of the commit start no cycle.
    settle();
    now += 31s;
    turn();
    EXPECT_EQ(cycles(), 1u);
    EXPECT_TRUE(pending().empty());

    // Another clone's commit comes in with the timed pull; the pulled file's
    // echo then finds nothing to commit.
    std::string other = sandbox.clone("acme/docs", "other");
    sandbox.push_upstream_commit("acme/docs", "b.txt", "B\n");
    // More than a minute has passed since the last pull, so lowering the interval makes one due in
    // the next turn without moving the clock.
    state.config.lock()->preferences.pull_interval_secs = 60;
    turn();
    EXPECT_EQ(status(id).detail, "Pulled");
    EXPECT_EQ(sandbox.read_file(linked + "/b.txt"), "B\n");
    settle();
    now += 31s;
    turn();
    // The pulled file was reported as a change, but it equals what is committed, so the cycle ends
    // without making a commit.
    EXPECT_EQ(status(id).detail, "Nothing to commit");
    // Raised again so that no timed pull interferes before the conflict below has been prepared.
    state.config.lock()->preferences.pull_interval_secs = 1000000;

    // Both sides edit one line: the commit stays local, the next pull stops on the conflict.
    sandbox.git_ok(other, {"pull", "-q"});
    sandbox.commit_file(other, "notes.txt", "theirs\n", "their notes");
    sandbox.git_ok(other, {"push", "-q"});
    const size_t told = app->notifications().size();
    write_and_settle("notes.txt", "mine\n");
    now += 30s;
    turn();
    EXPECT_EQ(status(id).state, ProjectState::Pending);
    // The other clone pushed first, so the remote refuses this push. The edit is committed locally
    // all the same, and the state is Pending rather than an error.
    EXPECT_TRUE(status(id).detail.starts_with("Committed (push skipped): ! [rejected] main -> main (fetch first);"))
        << status(id).detail;
    EXPECT_EQ(app->notifications().size(), told) << "a teammate's push first is no news";
    settle();
    now += 31s;
    turn();
    ASSERT_TRUE(pending().empty());
    // With nothing pending to hold it back, the pull runs now and has to combine two different
    // edits of the same line.
    state.config.lock()->preferences.pull_interval_secs = 60;
    turn();
    EXPECT_EQ(status(id).state, ProjectState::Conflict);
    EXPECT_EQ(app->notifications().back(), conflict_notification("Docs"));
}

TEST_F(SyncRoad, ATeammatesPagePulledInLeavesTheFolderAsClean) {
    const std::string id = state.config.lock()->projects[0].id;
    // The snapshot the link seeded, committed as the first cycle would.
    sandbox.git_ok(linked, {"add", "--", ".quenby"});
    // With the snapshot committed and pushed beforehand, any change left at the end comes from the
    // pull and the cycle after it.
    sandbox.git_ok(linked, {"commit", "-q", "-m", "snapshot"});
    sandbox.git_ok(linked, {"push", "-q"});
    settle();
    // Someone without the program edits a page: no snapshot comes with it.
    std::string other = sandbox.clone("acme/docs", "other");
    sandbox.commit_file(other, "guide.md", "# Theirs\nOwner: cy\n", "their page");
    sandbox.git_ok(other, {"push", "-q"});
    state.config.lock()->preferences.pull_interval_secs = 60;
    now += 60s;
    turn();
    ASSERT_EQ(status(id).detail, "Pulled");
    // Lets the watcher report the pulled page, which is what starts the cycle below after its
    // quiet time.
    settle();
    now += 31s;
    turn();
    // The script evaluated the pulled page and rewrote its snapshot; nothing
    // else changed, so the folder is left as the pull left it.
    EXPECT_EQ(cycles(), 1u);
    EXPECT_EQ(status(id), (ProjectStatus{id, ProjectState::Synced, "Nothing to commit"}));
    EXPECT_EQ(sandbox.git_ok(linked, {"status", "--porcelain"}), "");
    // No push flag means that the rewritten snapshot does not show as a local edit, and no pull
    // flag that nothing is left to bring in.
    EXPECT_EQ(git_indicator_probe(linked), std::make_pair(false, false));
}

TEST_F(SyncRoad, TheProgramsOwnWritesNeverHoldBackTheNextPull) {
    const std::string id = state.config.lock()->projects[0].id;
    write_and_settle("guide.md", "# New\nOwner: bob\n");
    now += 30s;
    turn();
    ASSERT_EQ(status(id).detail, "Pushed; 2 trigger(s)");
    // The script rewrote its files and the cycle put the history file back,
    // each by a temporary file renamed over it; all of it comes back.
    settle();
    EXPECT_TRUE(pending().empty());

    // The ignore block written again while the folder is watched (here by a
    // second link of it), through a temporary file of its own.
    sandbox.commit_file(linked, ".gitignore", "*.log\n", "own ignore file");
    sandbox.git_ok(linked, {"push", "-q"});
    settle();
    now += 31s;
    turn();
    ASSERT_EQ(status(id).detail, "Nothing to commit");
    Outcome relinked = link_folder(state, *app, linked, "Docs", "acme/docs", false, std::string("cloud-1"));
    ASSERT_TRUE(relinked.ok) << relinked.text;
    // Confirms that the block really was written again; without a write the check after it would
    // prove nothing.
    ASSERT_TRUE(contains(relinked.text, "OS metadata such as .DS_Store is now ignored.")) << relinked.text;
    settle();
    EXPECT_TRUE(pending().empty());

    // So the first pass after them brings a teammate's commit in.
    sandbox.push_upstream_commit("acme/docs", "b.txt", "B\n");
    state.config.lock()->preferences.pull_interval_secs = 60;
    // A single pending path would hold this pull back, so "Pulled" also shows that none of the
    // program's writes was mistaken for an edit.
    turn();
    EXPECT_EQ(status(id).detail, "Pulled");
    EXPECT_EQ(sandbox.read_file(linked + "/b.txt"), "B\n");
}

TEST_F(SyncRoad, SyncNowPullsThenCommitsWhatIsPending) {
    state.config.lock()->preferences.sync_mode = SyncMode::Manual;
    const std::string id = state.config.lock()->projects[0].id;
    write_and_settle("notes.txt", "manual edit\n");
    now += 1h;
    turn();
    // The edit is long past its quiet time, but manual mode leaves it waiting until sync_now is
    // called.
    EXPECT_EQ(cycles(), 0u);

    std::vector<SyncResult> results = sync_now(state, *app);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].id, id);
    EXPECT_EQ(results[0].cloud_project_id, "cloud-1");
    EXPECT_TRUE(results[0].ok) << results[0].detail;
    // The commit is not among these three: sync_now itself only pulls, and the pending edit is
    // committed in the worker's next turn.
    EXPECT_EQ(app->count("status", "synced"), 3u) << "link, the pull, and the end of the manual sync";
    turn();
    EXPECT_EQ(status(id).detail, "Pushed; knowledge-base only");
    // The snapshot seeded at link time goes in with the first commit.
    EXPECT_EQ(sandbox.git_ok(linked, {"show", "--name-only", "--format=", "origin/main"}),
              ".quenby/_var_snapshot.json\nnotes.txt\n");
    EXPECT_TRUE(pending().empty());
}
}  // namespace

namespace {
TEST_F(SyncRoad, ConflictedFolderWaitsUntilTheUserResolvesIt) {
    const std::string id = state.config.lock()->projects[0].id;
    std::string other = sandbox.clone("acme/docs", "other");
    sandbox.commit_file(other, "notes.txt", "theirs\n", "their notes");
    sandbox.git_ok(other, {"push", "-q"});
    // Committed but not pushed, and touching the same line as the other clone's commit, so the
    // pull has to stop in the middle of a rebase.
    sandbox.commit_file(linked, "notes.txt", "mine\n", "my notes");
    // The committed edit's echo finds nothing to commit; then the echoes of
    // the cycle's own writes go.
    for (int i = 0; i < 2; ++i) {
        settle();
        now += 31s;
        turn();
    }
    ASSERT_TRUE(pending().empty());
    state.config.lock()->preferences.pull_interval_secs = 60;
    now += 60s;
    turn();
    ASSERT_EQ(status(id).state, ProjectState::Conflict) << status(id).detail;
    // Keeps a further timed pull from running while the conflict stands, so the turns below test
    // the commit side alone.
    state.config.lock()->preferences.pull_interval_secs = 1000000;
    const std::string stopped_at = trim_unicode(sandbox.git_ok(linked, {"rev-parse", "HEAD"}));
    const size_t cycles_before = cycles();
    const size_t notifications_before = app->notifications().size();

    // Git's rewrite of the conflicted file and an edit made meanwhile both
    // come in as changes; neither is staged while the rebase stands.
    settle();
    write_and_settle("meanwhile.txt", "written during the conflict\n");
    // Three rounds of 31 s each pass the quiet time, so both paths are due again and again, and
    // must still not be committed.
    for (int i = 0; i < 3; ++i) {
        now += 31s;
        turn();
    }
    EXPECT_EQ(cycles(), cycles_before);
    EXPECT_EQ(status(id).state, ProjectState::Conflict);
    EXPECT_EQ(app->notifications().size(), notifications_before);
    EXPECT_EQ(trim_unicode(sandbox.git_ok(linked, {"rev-parse", "HEAD"})), stopped_at);
    // Lists the files that git still holds as unmerged. Staging notes.txt would mark it as
    // resolved and empty this list.
    EXPECT_EQ(sandbox.git_ok(linked, {"diff", "--name-only", "--diff-filter=U"}), "notes.txt\n");
    EXPECT_EQ(pending(), (std::set<std::string>{linked + "/meanwhile.txt", linked + "/notes.txt"}));

    // Resolved and continued by the user: the waiting edit commits as usual.
    sandbox.write_file(linked + "/notes.txt", "both\n");
    sandbox.git_ok(linked, {"add", "notes.txt"});
    // The editor is the command "true", which ends at once, so git keeps the commit message and
    // does not wait for input.
    sandbox.git_ok(linked, {"-c", "core.editor=true", "rebase", "--continue"});
    settle();
    now += 31s;
    turn();
    EXPECT_EQ(status(id).detail, "Pushed; knowledge-base only");
    // notes.txt is not in the newest commit because its resolution went into the rebased one. This
    // commit holds just the edit that had been waiting.
    EXPECT_EQ(sandbox.git_ok(linked, {"show", "--name-only", "--format=", "origin/main"}),
              ".quenby/_var_snapshot.json\nmeanwhile.txt\n");
    EXPECT_EQ(sandbox.read_file(linked + "/notes.txt"), "both\n");
    EXPECT_TRUE(pending().empty());
}

TEST_F(SyncRoad, VimLeftOpenPastTheQuietTimeCommitsOnlyTheDocument) {
    // A folder made just before: its own change stages what lies inside it.
    QDir().mkpath(QString::fromStdString(linked + "/fresh"));
    settle();
    QProcess vim;
    vim.setProgram("script");
    // "script" gives vim a terminal of its own to run in. "-u NONE" and "-i NONE" keep the user's
    // settings and saved history out of the test, and "-N" turns Vi compatibility off.
    vim.setArguments({"-qfec", "vim -u NONE -N -i NONE fresh/page.md guide.md", "/dev/null"});
    vim.setWorkingDirectory(QString::fromStdString(linked));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TERM", "xterm");
    vim.setProcessEnvironment(env);
    vim.setStandardOutputFile(QProcess::nullDevice());  // the screen, which nobody reads
    vim.start();
    ASSERT_TRUE(vim.waitForStarted());
    auto wait_for = [](const std::function<bool()>& done) {
        // Real time again, as vim is a separate process: 600 checks 50 ms apart, about 30 seconds
        // at most.
        for (int i = 0; i < 600 && !done(); ++i) std::this_thread::sleep_for(50ms);
        return done();
    };
    auto exists = [&](const char* relative) { return QFile::exists(QString::fromStdString(linked + "/" + relative)); };
    // Saved in vim, which stays open with both swap files on disk.
    vim.write(":set hidden\ri# Page\x1b:w\r:n\rGoOwner: cy\x1b:w\r");
    ASSERT_TRUE(vim.waitForBytesWritten());
    // Waiting for the files' final state, and not just for the keys to be sent, makes sure that
    // both saves and both swap files exist before the clock moves on.
    ASSERT_TRUE(wait_for([&] { return exists("fresh/.page.md.swp") && exists("fresh/page.md") && exists(".guide.md.swp") &&
                                      contains(sandbox.read_file(linked + "/guide.md"), "Owner: cy"); }));
    settle();
    now += 31s;
    turn();

    EXPECT_TRUE(exists(".guide.md.swp")) << "vim was still open during the cycle";
    EXPECT_EQ(sandbox.git_ok(linked, {"show", "--name-only", "--format=", "origin/main"}),
              ".quenby/_var_snapshot.json\nfresh/page.md\nguide.md\n");
    // Asks git for tracked files with these names. Looking at the newest commit alone would not
    // show one that had slipped into an earlier commit.
    EXPECT_EQ(sandbox.git_ok(linked, {"ls-files", "--", "*.swp", "*4913"}), "");
    for (const auto& path : pending()) ADD_FAILURE() << "still pending: " << path;

    // Escape first leaves any mode that vim may be in; ":qa!" then closes both files without
    // asking about changes.
    vim.write("\x1b:qa!\r");
    vim.waitForBytesWritten();
    EXPECT_TRUE(vim.waitForFinished(30000));
}
}  // namespace

namespace {
TEST_F(SyncWorkerTest, FailedCycleKeepsItsPathsAndRetriesWithAGrowingPause) {
    edit("a.txt", "kept\n");
    turn();
    // A lock of another git run: git refuses to stage until it is gone.
    sandbox.write_file(folder + "/.git/index.lock", "");
    now += 30s;
    turn();
    ASSERT_EQ(cycles(), 1u);
    EXPECT_EQ(status("p1").state, ProjectState::Invalid);
    EXPECT_TRUE(contains(status("p1").detail, "index.lock")) << status("p1").detail;
    EXPECT_EQ(pending(), std::set<std::string>{folder + "/a.txt"});

    // Each failure in a row waits twice as long before the next try.
    for (auto pause : {15s, 30s}) {
        const size_t tried = cycles();
        // Worked through for 15 s: the failed turn's own pause leaves the clock at 1 s, and adding
        // 13 gives 14, too early for a retry. That turn pauses for another second, so the next one
        // runs at 15 s and tries again.
        now += pause - 2s;  // each turn ends with its own one-second pause
        turn();
        EXPECT_EQ(cycles(), tried) << pause.count();
        turn();
        EXPECT_EQ(cycles(), tried + 1) << pause.count();
        EXPECT_EQ(pending(), std::set<std::string>{folder + "/a.txt"});
    }
    std::filesystem::remove(folder + "/.git/index.lock");
    // After pauses of 15 and 30 seconds the next is 60, so this is enough for the retry that
    // succeeds.
    now += 60s;
    turn();
    EXPECT_EQ(status("p1").detail, "Pushed; knowledge-base only");
    EXPECT_EQ(remote_log(), "quenby: sync local edits\ninitial\n");
    EXPECT_TRUE(pending().empty());
}
}  // namespace

namespace {
// Only regular files are hashed: a FIFO in the script's folder would wait for a writer.
TEST_F(SyncWorkerTest, FifoInTheScriptsFolderDoesNotHoldTheWorker) {
    const std::string pipe = folder + "/.quenby/pipe";
    std::filesystem::create_directories(folder + "/.quenby");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Planted by the test, so that it can tell whether the worker compared, replaced or dropped
    // the entry. Without a regular file there is nothing to hash and it must stay as it is.
    worker().self_writes()[pipe] = std::string(64, '0');
    send(Changed{pipe});
    send(SyncNow{});
    turn();
    EXPECT_EQ(worker().self_writes().at(pipe), std::string(64, '0')) << "kept: no digest to compare";
    // An ordinary edit after the pipe shows that the worker still takes messages and commits,
    // rather than being stuck in a read.
    edit("a.txt", "after the pipe\n");
    send(SyncNow{});
    turn();
    EXPECT_EQ(status("p1").detail, "Pushed; knowledge-base only");
}
}  // namespace

namespace {
// A hook or a signing program that never answers: the commit is stopped at
// its ceiling with everything it started, the edit stays pending, and the
// user is told once however often it is tried again.
TEST_F(SyncWorkerTest, CommitThatNeverFinishesIsStoppedKeptPendingAndToldOnce) {
    RemoteLimits limits;
    // Lowers the ceiling for local git runs so that the test waits seconds for each stopped
    // commit. The scoped object below applies it for this test.
    limits.local = 2s;
    ScopedRemoteLimits scoped(limits);
    const std::string hook = folder + "/.git/hooks/pre-commit";
    const std::string signer = sandbox.path("never-signs.sh");
    sandbox.write_file(signer, "#!/bin/sh\nexec sleep 600\n");
    QFile::setPermissions(QString::fromStdString(signer), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case {
        const char* name;
        std::function<void()> set_up, undo;
    };
    const Case cases[] = {
        {"pre-commit hook that sleeps",
         [&] {
             // The hook starts a child in the background and waits for it. Ending git or the hook
             // alone would leave the sleep running, which the check for remaining processes would
             // notice.
             sandbox.write_file(hook, "#!/bin/sh\necho checking >&2\nsleep 600 &\nwait\n");
             QFile::setPermissions(QString::fromStdString(hook), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         },
         [&] { std::filesystem::remove(hook); }},
        {"signing program that never answers",
         [&] {
             sandbox.git_ok(folder, {"config", "commit.gpgsign", "true"});
             sandbox.git_ok(folder, {"config", "gpg.program", signer});
         },
         [&] { sandbox.git_ok(folder, {"config", "--unset", "commit.gpgsign"}); }},
    };
    const std::string stopped =
        "git commit did not finish within 2 seconds and was stopped; a hook or the signing program may be waiting.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set_up();
        const size_t told_before = app->notifications().size();
        // The case's name is the content, so the second case has a real change to commit after the
        // first case's file was pushed.
        edit("a.txt", c.name);
        turn();
        now += 30s;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const size_t tried = cycles();
            turn();
            EXPECT_EQ(cycles(), tried + 1);
            EXPECT_EQ(status("p1").state, ProjectState::Invalid);
            // Compares only the end, which leaves room for other text before the sentence, such as
            // what the hook printed.
            EXPECT_TRUE(status("p1").detail.ends_with(stopped)) << status("p1").detail;
            EXPECT_EQ(pending(), std::set<std::string>{folder + "/a.txt"});
            EXPECT_TRUE(wait_until_none_runs_under(folder, 10s)) << "the hook's and the signer's processes end with it";
            // The pauses after the first and second failure are 15 and 30 seconds, and 40 covers
            // both.
            now += 40s;  // past the back-off
        }
        // Two attempts failed with the same text, but only the first one was news for the user.
        ASSERT_EQ(app->notifications().size(), told_before + 1);
        EXPECT_EQ(app->notifications().back(), "Docs: " + status("p1").detail);

        c.undo();
        turn();
        EXPECT_EQ(status("p1").detail, "Pushed; knowledge-base only");
        EXPECT_TRUE(pending().empty());
    }
    // One commit for each case: the stopped attempts left nothing in the history.
    EXPECT_EQ(remote_log(), "quenby: sync local edits\nquenby: sync local edits\ninitial\n");
}
}  // namespace

namespace {
TEST_F(SyncWorkerTest, PathGitRefusesIsToldOnceAndTriedAgainOnlyWhenItChanges) {
    FakeCliScript::Behaviour quiet;
    // Keeps the script from adding files of its own, so the pending set and the commits hold only
    // what this test sends.
    quiet.write_quenby_files = false;
    FakeCliScript script(sandbox.root(), quiet);
    const std::string pipe = folder + "/docs/pipe.md";
    std::filesystem::create_directories(folder + "/docs");
    // Git does not add a FIFO to the index, which gives a path that fails every time without
    // touching permissions.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto told = [&] {
        auto notes = app->notifications();
        // Counts only the notifications about this path, recognised by its name relative to the
        // project's folder at the start of the text.
        return std::count_if(notes.begin(), notes.end(), [](const std::string& n) { return n.starts_with("docs/pipe.md "); });
    };

    turn();
    send(Changed{pipe});
    edit("page.txt", "one\n");
    turn();
    now += 30s;
    turn();
    // The refused path must not take the others down with it: page.txt is committed and pushed in
    // the same cycle.
    EXPECT_EQ(remote_log(), "quenby: sync local edits\ninitial\n");
    EXPECT_EQ(told(), 1);
    EXPECT_TRUE(pending().empty()) << "not put back to fail again";

    // The next edits go in without it, and without a word about it ...
    edit("page.txt", "two\n");
    turn();
    now += 30s;
    turn();
    EXPECT_EQ(remote_log(), "quenby: sync local edits\nquenby: sync local edits\ninitial\n");
    EXPECT_EQ(status("p1").detail, "Pushed; knowledge-base only");
    EXPECT_EQ(told(), 1);

    // ... until it changes.
    send(Changed{pipe});
    turn();
    now += 30s;
    turn();
    EXPECT_EQ(told(), 2);
}
}  // namespace

namespace {
TEST(SyncWorkerRules, PauseEndsWhenTheFirstPendingPathFallsDueAndLastsASecondAtMost) {
    // With a quiet time of 30 s the first path falls due at kStart + 30s, and it alone decides the
    // pause; the second is 200 ms later.
    const PendingChanges pending{{"/r/a.md", kStart}, {"/r/b.md", kStart + 200ms}};
    struct Case {
        const char* what;
        bool auto_mode;
        SyncInstant now;
        std::chrono::milliseconds expected;
    };
    // At 29.3 s there are 700 ms left, which is less than the full second, so the pause is cut to
    // that. One nanosecond left is rounded up to 1 ms, since rounding down would wake the worker
    // before the path is due.
    const Case cases[] = {
        {"far off", true, kStart + 10s, 1000ms},
        {"within the second", true, kStart + 29s + 300ms, 700ms},
        {"a part of a millisecond left waits it out", true, kStart + 30s - 1ns, 1ms},
        {"already due", true, kStart + 31s, 0ms},
        {"manual mode waits for a Sync", false, kStart + 29s + 900ms, 1000ms},
    };
    for (const Case& c : cases) EXPECT_EQ(pause_until_due(pending, c.auto_mode, 30000ms, c.now, 1000ms), c.expected) << c.what;
    EXPECT_EQ(pause_until_due({}, true, 30000ms, kStart, 1000ms), 1000ms);
}

TEST(SyncWorkerRules, BurstRestIsTheSameFoldersPathsFallingDueWithinTheWindow) {
    const std::vector<Project> projects = {{"a", "A", "/r", "", false, ""}, {"b", "B", "/s", "", false, ""}};
    const SyncInstant now = kStart + 30s;
    // With a window of 1000 ms from now, soon.md falls due after 999 ms and edge.md after exactly
    // 1000 ms, so both join. later.md needs 1001 ms and stays. The last two would be in time, but
    // one lies in another project and the other in none.
    const PendingChanges pending{{"/r/due.md", kStart},           {"/r/soon.md", kStart + 999ms},
                                 {"/r/edge.md", kStart + 1s},     {"/r/later.md", kStart + 1s + 1ms},
                                 {"/s/soon.md", kStart + 500ms},  {"/elsewhere/soon.md", kStart + 500ms}};
    using Paths = std::vector<std::string>;
    const Paths due = collect_due_changes(pending, false, true, 30000ms, now);
    ASSERT_EQ(due, Paths{"/r/due.md"});
    Paths rest = collect_burst_rest(pending, due, projects, 30000ms, now, 1000ms);
    // Sorted because the order of the result is not part of what is tested.
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (Paths{"/r/edge.md", "/r/soon.md"}));
    EXPECT_EQ(collect_burst_rest(pending, {"/elsewhere/due.md"}, projects, 30000ms, now, 1000ms), Paths{})
        << "a due path no folder holds brings nothing with it";
}

TEST(WatchEventStamps, EachEventIsStampedOnceAsItArrivesWithTheGivenClock) {
    auto channel = make_channel<SyncMsg>();
    Locked<SyncSender> tx{"tx", channel.first};
    SyncInstant clock = kStart;
    auto now = [&clock] { return clock; };
    // Both paths of the rename get the same instant: the clock is read once for the event, not
    // once for each path.
    on_watch_event(tx, WatchResult{false, {WatchEventKind::Rename, {"/r/sed1Xq2z", "/r/a.md"}}, {}}, now);
    clock += 250ms;
    on_watch_event(tx, WatchResult{false, {WatchEventKind::Modify, {"/r/b.md"}}, {}}, now);
    std::vector<std::pair<std::string, SyncInstant>> sent;
    SyncMsg message;
    while (channel.second.try_recv(message) == RecvStatus::Item) {
        const Changed& changed = std::get<Changed>(message);
        ASSERT_TRUE(changed.arrived.has_value()) << changed.path;
        sent.emplace_back(changed.path, *changed.arrived);
    }
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, SyncInstant>>{
                        {"/r/sed1Xq2z", kStart}, {"/r/a.md", kStart}, {"/r/b.md", kStart + 250ms}}));
}

// The quiet time runs from the event's arrival, however late the worker reads
// it, and the worker wakes when it ends rather than at its next whole second.
TEST_F(SyncWorkerTest, QuietTimeStartsAtArrivalAndTheWorkerWakesWhenItEnds) {
    state.config.lock()->preferences.debounce_ms = 30000;
    turn();
    const SyncInstant arrived = now;
    sandbox.write_file(folder + "/a.txt", "a\n");
    // Carries its arrival time, unlike the messages sent by edit(), so the quiet time can begin
    // before the turn that reads it.
    send(Changed{folder + "/a.txt", arrived});
    now += 700ms;  // read at the end of the worker's pause
    turn();
    while (cycles() == 0 && now < arrived + 40s) turn();
    EXPECT_EQ(cycles(), 1u);
    // With whole-second pauses the turns would fall at 0.7 s, 1.7 s and so on, and the commit at
    // 30.7 s. The shortened pause lets a turn begin at exactly 30 s; the extra second is the pause
    // that follows the commit.
    EXPECT_EQ(now, arrived + 30s + 1s) << "committed in the turn at the end of the quiet time, then the usual pause";
    EXPECT_EQ(status("p1").detail, "Pushed; knowledge-base only");
}

TEST_F(SyncWorkerTest, ABurstStraddlingATurnIsOneCommitAndOtherFoldersWait) {
    sandbox.make_remote("acme/other");
    const std::string other = sandbox.clone("acme/other", "other");
    state.config.lock()->projects.push_back(Project{"p2", "Other", other, "acme/other", false, ""});
    turn();
    const SyncInstant start = now;
    // At start + 30s only a.txt is due. b.txt and c.txt follow after 400 and 900 ms, within the
    // one-second window, and join its commit.
    for (auto [name, after] : {std::pair{"a.txt", 0ms}, {"b.txt", 400ms}, {"c.txt", 900ms}}) {
        sandbox.write_file(folder + "/" + name, "burst\n");
        send(Changed{folder + "/" + name, start + after});
    }
    sandbox.write_file(other + "/d.txt", "soon\n");
    // Would be due within the same second, but belongs to another project, so it keeps its own
    // quiet time.
    send(Changed{other + "/d.txt", start + 500ms});
    sandbox.write_file(folder + "/late.txt", "later\n");
    // Falls due 1500 ms after the first file, outside the window, and therefore waits for a later
    // commit.
    send(Changed{folder + "/late.txt", start + 1500ms});
    turn();
    now = start + 30s;
    turn();
    EXPECT_EQ(cycles(), 1u);
    EXPECT_EQ(sandbox.git_ok(folder, {"show", "--name-only", "--format=", "origin/main"}), "a.txt\nb.txt\nc.txt\n");
    EXPECT_EQ(pending(), (std::set<std::string>{other + "/d.txt", folder + "/late.txt"}));
}
}  // namespace
