// A pull cut off by our own death, a terminal's Ctrl+C, or a crash of git
// itself: real processes, real signals, real git.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include <QFile>

#include "app/engine_startup.h"
#include "child_processes.h"
#include "config/config_store.h"
#include "git/git_author.h"
#include "git/git_request.h"
#include "git/git_runner.h"
#include "git_sandbox.h"
#include "app_state_fixture.h"
#include "recording_app_handle.h"
#include "scoped_limits.h"
#include "sync/pulls.h"
#include "base/text_util.h"

namespace {
using namespace std::chrono_literals;

// Gives each test a remote, a clone with a slow post-checkout hook, and helpers to set up a pull
// that has something to rebase and an edit to autostash. The hook's marker file tells a test that
// the rebase has reached its checkout, so the test can act in the second that follows instead of
// guessing at the timing.
class InterruptedPull : public ::testing::Test {
protected:
    InterruptedPull() {
        sandbox.make_remote("acme/docs");
        // Cloned before the hook is written, so the clone's own checkout does not run it.
        work = sandbox.clone("acme/docs", "work");
        // Rebase runs this after it has made the autostash and checked out
        // upstream: a window in which the edit lives only in the autostash.
        sandbox.write_file(work + "/.git/hooks/post-checkout",
                           "#!/bin/sh\n: > '" + marker() + "'\nsleep 1\n");
        // Git runs a hook only if it is executable; otherwise no marker would appear and the waits
        // for it would time out.
        QFile::setPermissions(QString::fromStdString(work + "/.git/hooks/post-checkout"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // This body runs before the members are destroyed, so processes still using the clone are
    // stopped before sandbox goes.
    ~InterruptedPull() override { kill_everything_under(work); }

    std::string marker() const { return sandbox.path("in-rebase"); }

    // Upstream and local both move on, and README.md has an uncommitted edit.
    std::string diverge(int round) {
        // The round number goes into both file names, so each round has new commits on both sides
        // that touch different files: the rebase has work to do and no conflict. Round 2 gives
        // up-2.md upstream and local-2.md here.
        sandbox.push_upstream_commit("acme/docs", "up-" + std::to_string(round) + ".md", "up\n");
        sandbox.commit_file(work, "local-" + std::to_string(round) + ".md", "local\n");
        std::string edit = "# edit " + std::to_string(round) + "\n";
        sandbox.write_file(work + "/README.md", edit);
        // Done last, so a marker seen afterwards comes from the pull the test starts next.
        // Removing a file that is not there is no error, as in the first round.
        std::filesystem::remove(marker());
        return edit;
    }

    // Git keeps a rebase's state in one of these two directories, depending on the backend, and
    // removes it when the rebase finishes or is aborted.
    bool mid_rebase() const {
        return std::filesystem::exists(work + "/.git/rebase-merge") || std::filesystem::exists(work + "/.git/rebase-apply");
    }
    bool edit_is_kept(const std::string& edit) {
        if (sandbox.read_file(work + "/README.md") == edit) return true;
        for (const std::string& entry : {std::string("stash@{0}"), std::string("stash@{1}")}) {
            Outcome shown = sandbox.git(work, {"show", entry + ":README.md"});
            if (shown.ok && shown.text == edit) return true;
        }
        return false;
    }

    GitSandbox sandbox;
    std::string work;
};

TEST_F(InterruptedPull, GitOutlivesTheEngineKilledOrInterruptedDuringThePull) {
    struct Kill {
        const char* name;
        bool to_group;  // a terminal's Ctrl+C reaches the whole foreground group
        int signal;
    };
    const Kill kills[] = {{"SIGKILL", false, SIGKILL}, {"SIGTERM", false, SIGTERM}, {"Ctrl+C", true, SIGINT}};
    int round = 0;
    for (const Kill& kill : kills) {
        // Both delays are meant to fall inside the hook's one-second sleep: 400 ms after the
        // marker leaves about 600 ms of it.
        for (auto delay : {0ms, 400ms}) {
            SCOPED_TRACE(std::string(kill.name) + " after " + std::to_string(delay.count()) + " ms");
            const std::string edit = diverge(++round);
            // A process group of its own lets the Ctrl+C case signal the whole group through a
            // negative pid without hitting the test runner.
            pid_t engine = spawn_in_own_group({QUENBY_GIT_PROBE, "pull", work}, work, sandbox.path("probe.out"));
            ASSERT_GT(engine, 0);
            ASSERT_TRUE(wait_for_file(marker(), 20s)) << sandbox.read_file(sandbox.path("probe.out"));
            std::this_thread::sleep_for(delay);
            ::kill(kill.to_group ? -engine : engine, kill.signal);
            int status = wait_for_child(engine);
            // A pull that had already ended would give a normal exit status here, and the checks
            // below would say nothing about an interruption.
            EXPECT_TRUE(WIFSIGNALED(status)) << "the pull was still running when the signal came";

            // The engine is dead by now but its git may still be at work, so the repository is
            // looked at only once nothing runs there.
            ASSERT_TRUE(wait_until_none_runs_under(work, 30s));
            EXPECT_FALSE(mid_rebase());
            EXPECT_EQ(sandbox.read_file(work + "/README.md"), edit);
            EXPECT_TRUE(contains(sandbox.git_ok(work, {"log", "--format=%s"}), "upstream edit"));
        }
    }
}

TEST_F(InterruptedPull, StartUpUndoesAPullWhoseGitWasKilledAndTellsTheUser) {
    struct Case {
        const char* name;
        bool edited_after_the_crash;
        const char* told;
    };
    const Case cases[] = {
        {"edit only in the autostash", false,
         "A pull was cut off while it ran; it was undone and your edits are back in the folder."},
        {"another edit made while stopped", true,
         "A pull was cut off while it ran; it was undone and your edits are back in the folder. "
         "Changes found in the folder after the pull was cut off are saved in git stash list."},
    };
    std::string config_path = sandbox.path("config/config.json");
    Config config;
    config.projects = {Project{"p-1", "Docs", work, "acme/docs", false, ""}};
    save_config(config_path, config);
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string edit = diverge(++round);
        // The engine and its git die together: a power cut, or the session's end.
        pid_t pulling = spawn_in_own_group({QUENBY_GIT_PROBE, "pull", work}, work, sandbox.path("probe.out"));
        ASSERT_TRUE(wait_for_file(marker(), 20s));
        kill_everything_under(work);
        wait_for_child(pulling);
        ASSERT_TRUE(wait_until_none_runs_under(work, 10s));
        // This and the next check are preconditions: had the rebase finished before the kill,
        // start-up would have nothing to undo and the case would prove nothing.
        ASSERT_TRUE(mid_rebase());
        ASSERT_NE(sandbox.read_file(work + "/README.md"), edit) << "the edit lives only in the autostash";
        std::string later = "typed while the engine was stopped\n";
        // The rebase stands on upstream, which lacks this round's local commit, so local-2.md is
        // absent and this makes it anew. Going back to the branch brings the committed local-2.md
        // to the same path, so the undo has to move this one away first.
        if (c.edited_after_the_crash) sandbox.write_file(work + "/local-" + std::to_string(round) + ".md", later);

        PreparedEngine engine = prepare_engine(config_path);
        RecordingAppHandle app;
        report_startup_notices(*engine.state, app, engine.notices);

        EXPECT_FALSE(mid_rebase());
        EXPECT_EQ(sandbox.read_file(work + "/README.md"), edit);
        ASSERT_EQ(engine.notices.size(), 1u);
        EXPECT_EQ(engine.notices[0].detail, c.told);
        EXPECT_EQ((*engine.state->statuses.lock())["p-1"].detail, c.told);
        EXPECT_EQ(app.notifications(), std::vector<std::string>{std::string("Docs: ") + c.told});
        if (c.edited_after_the_crash) {
            // Untracked where the rebase had got to, so it went in with the untracked files.
            EXPECT_EQ(sandbox.git_ok(work, {"show", "stash@{0}^3:local-" + std::to_string(round) + ".md"}), later);
        }
        // The folder pulls again.
        std::filesystem::remove(work + "/.git/hooks/post-checkout");
        EXPECT_TRUE(git_pull_rebase(work).ok);
        sandbox.write_file(work + "/.git/hooks/post-checkout", "#!/bin/sh\n: > '" + marker() + "'\nsleep 1\n");
        QFile::setPermissions(QString::fromStdString(work + "/.git/hooks/post-checkout"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The edit and the stashes go, so the next round starts from a clean folder and an empty
        // stash list.
        sandbox.git_ok(work, {"checkout", "--", "."});
        sandbox.git_ok(work, {"stash", "clear"});
    }
    set_git_author("", "");
}

TEST_F(InterruptedPull, APullOfOursThatStopsPartwayIsUndoneAtOnceAndSaysWhy) {
    const std::string hook = work + "/.git/hooks/post-checkout";
    std::filesystem::remove(hook);
    RemoteLimits short_ceiling = remote_limits();
    short_ceiling.local = 3s;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* git_says;
        std::function<void()> mend;
    };
    // Holds the short ceiling only between the second case's arrange and mend, so the first case
    // and the retry run under the usual limits.
    std::optional<ScopedRemoteLimits> ceiling;
    const Case cases[] = {
        {"a required smudge filter fails on a teammate's file",
         [&] {
             // The false command exits with failure, and required turns that into a failed
             // checkout instead of a file left unfiltered. Only this clone defines the filter, so
             // the teammate can commit data.bad without it.
             sandbox.git_ok(work, {"config", "filter.bad.smudge", "false"});
             sandbox.git_ok(work, {"config", "filter.bad.required", "true"});
             std::string teammate = sandbox.clone("acme/docs", "teammate");
             sandbox.write_file(teammate + "/.gitattributes", "*.bad filter=bad\n");
             sandbox.write_file(teammate + "/team/data.bad", "filtered\n");
             sandbox.write_file(teammate + "/team/notes.md", "team notes\n");
             sandbox.git_ok(teammate, {"add", "-A"});
             sandbox.git_ok(teammate, {"commit", "-q", "-m", "team files"});
             sandbox.git_ok(teammate, {"push", "-q"});
         },
         "smudge filter bad failed",
         [&] {
             // cat passes content through unchanged. The filter is still required, so the clean
             // direction gets a command too.
             sandbox.git_ok(work, {"config", "filter.bad.smudge", "cat"});
             sandbox.git_ok(work, {"config", "filter.bad.clean", "cat"});
         }},
        {"our ceiling ends it inside a slow hook",
         [&] {
             sandbox.push_upstream_commit("acme/docs", "up.md", "up\n");
             // Slow once: the checkout after the abort must not wait too.
             const std::string slow = work + "/.git/slow";
             // The slow file arms the hook, which deletes it before sleeping: the first run far
             // outlasts the 3-second ceiling, and the next exits at once even though the first was
             // cut off in its sleep.
             sandbox.write_file(hook, "#!/bin/sh\n[ -e '" + slow + "' ] || exit 0\nrm '" + slow + "'\nsleep 60\n");
             QFile::setPermissions(QString::fromStdString(hook), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             sandbox.write_file(slow, "");
             ceiling.emplace(short_ceiling);
         },
         "git rebase did not finish within 3 seconds and was stopped", [&] { ceiling.reset(); }},
    };
    auto state = make_app_state({Project{"p-1", "Docs", work, "acme/docs", false, ""}});
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mine = sandbox.commit_file(work, "local-" + std::to_string(++round) + ".md", "local\n");
        const std::string edit = "# uncommitted " + std::to_string(round) + "\n";
        sandbox.write_file(work + "/README.md", edit);
        c.arrange();
        RecordingAppHandle app;

        std::vector<SyncResult> results = sync_now(*state, app);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].ok);
        const std::string& detail = results[0].detail;
        EXPECT_TRUE(contains(detail, c.git_says)) << detail;
        EXPECT_TRUE(contains(detail, "The pull stopped partway; it was undone and your edits are back in the folder."))
            << detail;
        EXPECT_EQ((*state->statuses.lock())["p-1"], (ProjectStatus{"p-1", ProjectState::Pending, detail}));
        EXPECT_FALSE(mid_rebase());
        // A rebase works on a detached HEAD, where symbolic-ref fails, so this shows that main is
        // checked out again and not just its commit.
        EXPECT_EQ(trim_unicode(sandbox.git_ok(work, {"symbolic-ref", "HEAD"})), "refs/heads/main");
        EXPECT_EQ(trim_unicode(sandbox.git_ok(work, {"rev-parse", "HEAD"})), mine);
        // The edit is back, and the half-done checkout left nothing behind.
        EXPECT_EQ(sandbox.read_file(work + "/README.md"), edit);
        EXPECT_EQ(sandbox.git_ok(work, {"status", "--porcelain"}), " M README.md\n");
        EXPECT_FALSE(std::filesystem::exists(work + "/.git/quenby-pull"));

        c.mend();
        results = sync_now(*state, app);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].ok) << results[0].detail;
        EXPECT_EQ(sandbox.read_file(work + "/README.md"), edit);
        sandbox.git_ok(work, {"checkout", "--", "README.md"});
        sandbox.git_ok(work, {"stash", "clear"});
    }
}
}  // namespace
