// Git states that are the user's: their own interactive rebase, a detached
// HEAD. Start-up, the worker's cycle and timed pull, and the manual sync all
// leave them alone, say so once, and sync again when the user is done.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/engine_startup.h"
#include "config/config_store.h"
#include "git/git_author.h"
#include "git/git_runner.h"
#include "git/unfinished_operation.h"
#include "git_sandbox.h"
#include "recording_app_handle.h"
#include "scoped_env.h"
#include "sync/background_fetch.h"
#include "sync/pulls.h"
#include "sync/sync_worker.h"
#include "base/text_util.h"

namespace {
using namespace std::chrono_literals;

// Compared whole with the status detail, the manual sync's result and, behind "Docs: ", the
// notification, so a change of wording in the engine has to be made here too.
const char* const kRebaseText = "A rebase you started is in progress; syncing resumes when it ends.";
const char* const kDetachedText =
    "The folder is not on a branch (detached HEAD); syncing resumes when you check out a branch.";

// Each test gets its own remote, clone and config file with one project, p-1. The engine is not
// built in the constructor but in start(), so a test can first put the clone into the state that
// start-up is to find.
class FolderWaits : public ::testing::Test {
protected:
    FolderWaits() {
        remote = sandbox.make_remote("acme/docs");
        work = sandbox.clone("acme/docs", "work");
        Config config;
        // The test's clock steps are measured against these two: 61 s passes the 60 s pull
        // interval, and 11 s or 31 s passes the 1 s debounce.
        config.preferences.debounce_ms = 1000;
        config.preferences.pull_interval_secs = 60;
        config.projects = {Project{"p-1", "Docs", work, "acme/docs", false, ""}};
        save_config(config_path, config);
    }
    ~FolderWaits() override {
        // The order matters: the worker goes first so that it starts nothing new, then a
        // background fetch may end while the engine and the sandbox still exist. The author is
        // shared by the whole process and would otherwise carry over into the next test.
        worker.reset();
        fetch_running().wait(true);
        set_git_author("", "");
    }

    // Can be called once per round. emplace() destroys the previous engine, so the worker that
    // refers to its state must be gone by then.
    void start() {
        engine.emplace(prepare_engine(config_path));
        report_startup_notices(*engine->state, *app, engine->notices);
        // No real time passes: reading the clock gives `now`, and a sleep of the worker only adds
        // to it. A wait inside a turn therefore moves the same clock that the test advances by
        // hand.
        WorkerClock clock{[this] { return now; }, [this](std::chrono::milliseconds d) { now += d; }};
        // No watcher: the test sends the change events itself.
        WatcherFactory none = [](WatchHandler) {
            return Result<std::unique_ptr<RecursiveWatcher>>::failure("no watcher in this test");
        };
        // The receiver is moved out of the engine, so one start() can feed one worker only.
        worker = std::make_unique<SyncWorker>(*engine->state, app, std::move(engine->receiver), clock, none);
    }
    void turn() {
        worker->run_turn();
        fetch_running().wait(true);  // its git runs never overlap the test's
    }
    // Needs a started engine. The message stays queued until the next turn(), and the path sent
    // here is the key later looked up in pending_changes().
    void edit(const std::string& relative, const std::string& content) {
        sandbox.write_file(work + "/" + relative, content);
        engine->state->tx.lock()->send(Changed{work + "/" + relative});
    }
    // Returns a copy taken under the lock. A project that has no status yet would read as a
    // default one, not as an error.
    ProjectStatus status() { return (*engine->state->statuses.lock())["p-1"]; }
    std::string head() { return trim_unicode(sandbox.git_ok(work, {"rev-parse", "HEAD"})); }
    // Asks the remote repository itself, so the answer does not depend on what the clone last
    // fetched or pushed.
    std::string remote_log() { return sandbox.git_ok(remote, {"log", "--format=%s", "main"}); }
    // Git keeps this directory while an interactive rebase is stopped and removes it when the
    // rebase ends or is aborted.
    bool mid_rebase() { return std::filesystem::exists(work + "/.git/rebase-merge"); }

    GitSandbox sandbox;
    std::string remote;
    std::string work;
    // Uses sandbox, so it must stay declared after it. The worker is declared after the engine for
    // a like reason: members are destroyed in reverse order.
    std::string config_path = sandbox.path("config/config.json");
    std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
    std::optional<PreparedEngine> engine;
    SyncInstant now = SyncInstant(1000h);
    std::unique_ptr<SyncWorker> worker;
};

// The rounds share one clone and one remote, each building on what the round before synced. A
// round begins the user's state, starts a fresh engine on it, lets time, an edit and a manual sync
// pass without effect, then ends the state and expects a single turn to catch up.
TEST_F(FolderWaits, TheUsersOwnStateIsLeftAloneToldOnceAndSyncResumesWhenItEnds) {
    struct Case {
        const char* name;
        std::function<void()> begin;   // the user's git, before the engine starts
        bool rebase;                   // else a detached HEAD
        std::function<void()> finish;  // the user is done
        // Null for the detached HEAD: its commit is on no branch, so checking out main leaves it
        // behind and it never reaches the remote.
        const char* arrives;           // the user's own commit that reaches the remote after that
    };
    // Raised before begin() runs, and captured by reference. It makes the file contents differ,
    // "1" and then "2", so that the second round still has something to commit.
    int round = 0;
    auto two_local_commits = [&] {
        const std::string r = std::to_string(round);
        sandbox.commit_file(work, "one.txt", r + "\n", "local 1 of round " + r);
        sandbox.commit_file(work, "two.txt", r + "\n", "local 2 of round " + r);
    };
    auto interactive = [this](const char* script) {
        ScopedEnv editor("GIT_SEQUENCE_EDITOR", std::string("sed -i '") + script + "'");
        sandbox.git(work, {"rebase", "-i", "HEAD~2"});
    };
    // The command `true` serves as the editor and leaves the message as it is, so continuing never
    // waits for input.
    auto continue_rebase = [this] { sandbox.git_ok(work, {"-c", "core.editor=true", "rebase", "--continue"}); };
    const Case cases[] = {
        {"stopped at break, a commit reworded",
         [&] {
             two_local_commits();
             // Stopping at break leaves HEAD on the first replayed commit, which the amend then
             // rewords. The second commit is picked on top of it at --continue.
             interactive("1abreak");
             sandbox.git_ok(work, {"commit", "-q", "--amend", "-m", "local 1 REWORDED"});
         },
         true, continue_rebase, "local 1 REWORDED"},
        {"stopped at a failed exec", [&] { two_local_commits(); interactive("1aexec false"); }, true,
         continue_rebase, "local 2 of round 2"},
        {"detached HEAD",
         [&] {
             sandbox.git_ok(work, {"checkout", "-q", "--detach"});
             sandbox.commit_file(work, "mine.txt", "on the detached HEAD\n", "detached commit");
         },
         false, [&] { sandbox.git_ok(work, {"checkout", "-q", "main"}); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        c.begin();
        // Makes sure the setup really reached the wanted state; the checks below would mean
        // nothing without it.
        ASSERT_EQ(mid_rebase(), c.rebase);
        const std::string text = c.rebase ? kRebaseText : kDetachedText;
        const std::string user_head = head();
        const std::string remote_before = remote_log();

        start();
        EXPECT_EQ(mid_rebase(), c.rebase) << "the start left it alone";
        EXPECT_EQ(head(), user_head) << "nothing of ours was committed into it";
        EXPECT_EQ(status().state, ProjectState::Pending);
        EXPECT_EQ(status().detail, text);

        // Nothing is pulled; then an edit waits through its cycle's rechecks
        // and the manual sync.
        now += 61s;
        // The clock has just passed the pull interval, so this turn has a timed pull due.
        turn();
        // A new file each round: an edit of a tracked one would hold up the user's own rebase.
        const std::string notes = "notes-" + std::to_string(round) + ".txt";
        edit(notes, std::string("written while waiting: ") + c.name + "\n");
        // Three steps of 31 s make 93 s, which outlasts the debounce many times over and takes in
        // another pull interval.
        for (int i = 0; i < 3; ++i) {
            now += 31s;
            turn();
        }
        std::vector<SyncResult> results = sync_now(*engine->state, *app);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].ok);
        EXPECT_EQ(results[0].detail, text);
        // Gives the worker a chance to act on whatever the manual sync may have left queued,
        // before the checks that nothing moved.
        turn();
        EXPECT_EQ(head(), user_head);
        EXPECT_EQ(mid_rebase(), c.rebase);
        EXPECT_EQ(remote_log(), remote_before);
        EXPECT_EQ(app->count("status", "syncing"), 0u) << "no cycle and no pull ran";
        // The whole list is compared: start-up, pulls, rechecks and the manual sync all met the
        // same state, yet one notice is allowed. The clear() at the end of the round empties the
        // list for the next one.
        EXPECT_EQ(app->notifications(), std::vector<std::string>{"Docs: " + text});
        // The edit is held back, not dropped. No new event is sent after finish(), so this entry
        // is what brings the file to the remote.
        EXPECT_EQ(worker->pending_changes().count(work + "/" + notes), 1u);

        c.finish();
        now += 11s;
        turn();
        EXPECT_EQ(status().state, ProjectState::Synced) << status().detail;
        // symbolic-ref fails on a detached HEAD, so this also shows that the sync left the clone
        // on its branch.
        EXPECT_EQ(trim_unicode(sandbox.git_ok(work, {"symbolic-ref", "HEAD"})), "refs/heads/main");
        EXPECT_EQ(sandbox.git_ok(remote, {"show", "main:" + notes}), std::string("written while waiting: ") + c.name + "\n");
        if (c.arrives) {
            EXPECT_TRUE(contains(remote_log(), c.arrives)) << remote_log();
        }
        EXPECT_TRUE(worker->pending_changes().empty());

        // The worker refers to the state of the engine that the next start() replaces, so it must
        // go first, and a running fetch with it.
        worker.reset();
        fetch_running().wait(true);
        app->clear();
    }
}

// A linked work tree has a git directory of its own, apart from the main checkout's .git. Two
// rebases are stopped at the same time here, one ours and one the user's, and the marker must tell
// them apart. Kept in the shared directory, it would make the user's rebase look like ours.
TEST_F(FolderWaits, EachWorkTreeKeepsItsOwnPullMarker) {
    const std::string linked = sandbox.path("linked");
    sandbox.git_ok(work, {"worktree", "add", "-q", "--track", "-b", "side", linked, "origin/main"});
    // The upstream commit and the local one below both change README.md, so replaying "mine" onto
    // "theirs" must conflict.
    sandbox.push_upstream_commit("acme/docs", "README.md", "theirs\n");
    sandbox.commit_file(linked, "README.md", "mine\n");
    // Our pull in the linked work tree stops on a conflict: its rebase is ours.
    EXPECT_FALSE(git_pull_rebase(linked).ok);
    const std::string linked_git_dir = trim_unicode(sandbox.git_ok(linked, {"rev-parse", "--absolute-git-dir"}));
    EXPECT_TRUE(std::filesystem::exists(linked_git_dir + "/quenby-pull"));
    EXPECT_FALSE(std::filesystem::exists(work + "/.git/quenby-pull"));
    // The main checkout's own rebase is the user's all the same.
    sandbox.commit_file(work, "one.txt", "1\n", "local 1");
    sandbox.commit_file(work, "two.txt", "2\n", "local 2");
    {
        ScopedEnv editor("GIT_SEQUENCE_EDITOR", std::string("sed -i 1abreak"));
        sandbox.git_ok(work, {"rebase", "-i", "HEAD~2"});
    }
    EXPECT_EQ(folder_hold(work), FolderHold::UsersRebase);
    EXPECT_EQ(folder_hold(linked), FolderHold::Operation);

    // Once the rebase has ended, its marker goes.
    sandbox.git_ok(linked, {"rebase", "--abort"});
    // Git knows nothing of the marker and leaves it in place on --abort; it is folder_hold() that
    // removes it on finding no rebase. Left behind, it would make a later rebase of the user's in
    // this work tree pass for ours.
    EXPECT_EQ(folder_hold(linked), FolderHold::None);
    EXPECT_FALSE(std::filesystem::exists(linked_git_dir + "/quenby-pull"));
}
}  // namespace
