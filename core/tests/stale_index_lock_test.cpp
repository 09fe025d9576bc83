// A crash while git holds .git/index.lock must not wedge the folder for good,
// and a lock that may be someone's live one is never touched.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <future>

#include <sys/time.h>

#include <QFile>

#include "child_processes.h"
#include "git/git_runner.h"
#include "git/process_runner.h"
#include "git/stale_index_lock.h"
#include "git_sandbox.h"
#include "recording_app_handle.h"
#include "sync/background_fetch.h"
#include "sync/sync_worker.h"
#include "base/text_util.h"

namespace {
using namespace std::chrono_literals;

// Replaces the file's whole permission set, leaving group and others nothing. Git skips a hook
// without the execute bit, and then git.pid would never appear.
void make_executable(const std::string& file) {
    QFile::setPermissions(QString::fromStdString(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Sets access and modification time in whole seconds: at 1000.7 s, going back 120 s gives 880.0. A
// failed assertion leaves just this helper, not the calling test.
void backdate(const std::string& file, std::chrono::seconds by) {
    timeval now;
    gettimeofday(&now, nullptr);
    timeval times[2] = {{now.tv_sec - by.count(), 0}, {now.tv_sec - by.count(), 0}};
    ASSERT_EQ(utimes(file.c_str(), times), 0);
}
}  // namespace

// Each case makes a real lock by killing a commit inside its hook, gives it an age, and lets one
// worker turn meet it. Age and an idle folder must both hold before the lock goes.
TEST(StaleIndexLock, CrashedCommitsLockIsRemovedOnlyWhenOldAndUnused) {
    struct Case {
        const char* name;
        std::chrono::seconds age;
        bool child_of_ours_runs_there;
        bool removed;
    };
    const Case cases[] = {
        {"older than a minute", 120s, false, true},
        {"fresh: perhaps the user's own git", 0s, false, false},
        {"old, but a run of ours is in the folder", 120s, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GitSandbox sandbox;
        sandbox.make_remote("acme/docs");
        std::string work = sandbox.clone("acme/docs", "work");
        const std::string lock = work + "/.git/index.lock";

        // The engine's process group and its git crash while a commit holds the lock.
        std::string hook = work + "/.git/hooks/pre-commit";
        // Written aside and moved in, so the file is never seen empty.
        sandbox.write_file(hook, "#!/bin/sh\necho $PPID > '" + sandbox.path("git.pid.new") + "' && mv '" +
                                     sandbox.path("git.pid.new") + "' '" + sandbox.path("git.pid") + "'\nexec sleep 60\n");
        make_executable(hook);
        // The probe's commit needs a change, or git would have nothing to commit.
        sandbox.write_file(work + "/README.md", "held\n");
        pid_t engine = spawn_in_own_group({QUENBY_GIT_PROBE, "commit", work}, work, sandbox.path("probe.out"));
        // Once git.pid exists the hook is running and keeps git waiting, so the lock stays in
        // place for the next check.
        ASSERT_TRUE(wait_for_file(sandbox.path("git.pid"), 20s));
        ASSERT_TRUE(std::filesystem::exists(lock));
        // The hook's parent is git, so the file holds git's own id. A negative id signals the
        // group that process leads, hence one kill for the engine's group and one for git's.
        pid_t git = std::stoi(sandbox.read_file(sandbox.path("git.pid")));
        ::kill(-engine, SIGKILL);
        ::kill(-git, SIGKILL);
        wait_for_child(engine);
        // Leftovers of the crash must be gone, so that the sleep started below is what occupies
        // the folder in the third case.
        ASSERT_TRUE(wait_until_none_runs_under(work, 10s));
        ASSERT_TRUE(std::filesystem::exists(lock)) << "the crash left the lock behind";
        // With the hook still there, the worker's own commit would hang in the 60 second sleep.
        std::filesystem::remove(hook);
        backdate(lock, c.age);

        std::future<ProcessResult> ours;
        if (c.child_of_ours_runs_there) {
            ours = std::async(std::launch::async, [&] { return run_process({"sleep", {"3"}, work, {}}); });
            while (!process_running_under(work)) std::this_thread::sleep_for(10ms);
        }

        // The worker's next cycle for an edit in that folder.
        auto app = std::make_shared<RecordingAppHandle>();
        auto channel = make_channel<SyncMsg>();
        AppState state(sandbox.path("config.json"), Config{}, channel.first);
        state.config.lock()->projects = {Project{"p1", "Docs", work, "acme/docs", false, ""}};
        // Declared outside the block because the worker's clock refers to it. Sleeping on that
        // clock just moves `now` forward, so it costs no real time.
        SyncInstant now{};
        {
            SyncWorker worker(state, app, std::move(channel.second),
                              WorkerClock{[&] { return now; }, [&](std::chrono::milliseconds d) { now += d; }},
                              [](WatchHandler) { return Result<std::unique_ptr<RecursiveWatcher>>::failure("none"); });
            sandbox.write_file(work + "/notes.txt", "an edit\n");
            // No watcher could be created, so the test reports the edit itself, and queues both
            // messages before the turn starts.
            state.tx.lock()->send(Changed{work + "/notes.txt"});
            state.tx.lock()->send(SyncNow{});
            worker.run_turn();
        }
        // The future is valid only in the case that started a sleep; get() on an empty one is not
        // allowed.
        if (ours.valid()) ours.get();

        ProjectStatus status = (*state.statuses.lock())["p1"];
        EXPECT_EQ(std::filesystem::exists(lock), !c.removed);
        if (c.removed) {
            EXPECT_EQ(status.state, ProjectState::Synced);
            EXPECT_TRUE(status.detail.starts_with("Pushed")) << status.detail;
            EXPECT_TRUE(status.detail.ends_with(kStaleLockNote)) << status.detail;
            // README.md was changed to "held" as well, yet the pushed commit lists just the file
            // named in Changed.
            EXPECT_EQ(sandbox.git_ok(work, {"show", "--name-only", "--format=", "origin/main"}), "notes.txt\n");
        } else {
            // When the lock stays, git's own error has to reach the status detail.
            EXPECT_TRUE(contains(status.detail, "index.lock': File exists")) << status.detail;
            EXPECT_FALSE(contains(status.detail, kStaleLockNote));
        }
    }
}
