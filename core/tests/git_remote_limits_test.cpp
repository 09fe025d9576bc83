// A remote that never serves must not hold the engine: no prompt waits,
// stalled transfers abort, and every remote run has a ceiling.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <QFile>

#include "app/engine_startup.h"
#include "child_processes.h"
#include "config/config_store.h"
#include "git/git_author.h"
#include "git/git_request.h"
#include "git/git_runner.h"
#include "git_sandbox.h"
#include "observed_app_state.h"
#include "recording_app_handle.h"
#include "repo/os_metadata_ignore.h"
#include "sync/pulls.h"
#include "scoped_env.h"
#include "scoped_limits.h"
#include "stub_http_server.h"
#include "base/text_util.h"

namespace {
using namespace std::chrono_literals;

// The first value is the ceiling for a whole remote run, the second the time a transfer may crawl
// before it is given up. Fields not set here keep their defaults.
RemoteLimits limits(std::chrono::milliseconds remote, std::chrono::seconds low_speed_time) {
    RemoteLimits l;
    l.remote = remote;
    l.low_speed_time = low_speed_time;
    return l;
}
}  // namespace

// Each row pairs a server behaviour with limits chosen so that one particular guard ends the pull,
// and the reason in the status shows which one it was.
TEST(GitRemoteLimits, RefusingOrSilentRemoteEndsTheTimedPullWithAReasonInItsStatus) {
    struct Case {
        const char* name;
        StubHttpServer::Mode mode;
        bool hanging_askpass;
        RemoteLimits limits;
        const char* expected;   // in the failure text
        // Tells the guards apart: a run stopped by the ceiling must not read like a refused
        // prompt, nor the other way round. The row with nothing to rule out holds a control byte.
        const char* unwanted;   // never in it
    };
    // The two limits are set far apart so that only one can fire. With 1500 ms against 60 s the
    // ceiling comes first and gives "timed out"; with 60 s against 1 s the stall rule comes first
    // and gives "Operation too slow".
    const Case cases[] = {
        {"401 with no way to ask", StubHttpServer::Mode::Unauthorized, false, limits(60s, 60s),
         "terminal prompts disabled", "timed out"},
        {"401 and an askpass that never answers", StubHttpServer::Mode::Unauthorized, true, limits(1500ms, 60s),
         "git fetch timed out after 1500 ms and was stopped.", "prompts disabled"},
        {"accepts and says nothing", StubHttpServer::Mode::Silent, false, limits(1500ms, 60s),
         "git fetch timed out after 1500 ms and was stopped.", "\x01"},
        {"stalled transfer", StubHttpServer::Mode::Silent, false, limits(60s, 1s), "Operation too slow", "timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GitSandbox sandbox;
        sandbox.make_remote("acme/docs");
        std::string work = sandbox.clone("acme/docs", "work");
        StubHttpServer server(c.mode);
        // Changed only after the clone, which still needs a remote that answers.
        sandbox.git_ok(work, {"remote", "set-url", "origin", server.url("acme/docs.git")});
        // Our environment would let git prompt: the runner itself must say no.
        ScopedEnv prompt("GIT_TERMINAL_PROMPT", std::nullopt);
        // The script writes down its process id and then becomes the sleep by exec, which keeps
        // the id. The .pid file therefore names the very process that has to be gone later.
        std::string askpass = sandbox.path("askpass");
        sandbox.write_file(askpass, "#!/bin/sh\necho $$ > '" + askpass + ".pid'\nexec sleep 60\n");
        QFile::setPermissions(QString::fromStdString(askpass), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ScopedEnv askpass_env("GIT_ASKPASS", c.hanging_askpass ? std::optional<std::string>(askpass) : std::nullopt);
        // The limits hold until the end of the row, so this must come before the pull.
        ScopedRemoteLimits scoped(c.limits);

        // The timed pull, as the worker runs it; its reason lands in the project's status.
        ObservedAppState observed(sandbox.path("config.json"));
        RecordingAppHandle app;
        std::vector<Project> projects = {Project{"p1", "Docs", work, "acme/docs", false, ""}};
        // The pull has finished when this returns, so the status can be read right away.
        run_timed_pull(observed.state, app, projects, {});
        ProjectStatus status = (*observed.state.statuses.lock())["p1"];
        EXPECT_EQ(status.state, ProjectState::Pending);
        EXPECT_TRUE(contains(status.detail, c.expected)) << status.detail;
        EXPECT_FALSE(contains(status.detail, c.unwanted)) << status.detail;
        if (c.hanging_askpass) {
            // The ceiling ends everything the run started, not git alone.
            pid_t helper = std::stoi(sandbox.read_file(askpass + ".pid"));
            EXPECT_TRUE(wait_until_gone(helper, 5s));
        }
        EXPECT_TRUE(wait_until_none_runs_under(work, 10s)) << "everything the run started was ended";
    }
}

// Start-up gets 3 s while the stuck push may last up to 60 s. It has to come back with the healthy
// folder done and the other one still busy.
TEST(GitRemoteLimits, StartUpIsNotHeldByOneFolderWhoseRemoteSaysNothing) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/stuck");
    sandbox.make_remote("acme/fine");
    std::string stuck = sandbox.clone("acme/stuck", "stuck");
    std::string fine = sandbox.clone("acme/fine", "fine");
    StubHttpServer server(StubHttpServer::Mode::Silent);
    sandbox.git_ok(stuck, {"remote", "set-url", "origin", server.url("acme/stuck.git")});
    // Both need the ignore block, so each commits and pushes it at start.
    std::string config_path = sandbox.path("config/config.json");
    Config config;
    config.projects = {Project{"p-stuck", "Stuck", stuck, "acme/stuck", false, ""},
                       Project{"p-fine", "Fine", fine, "acme/fine", false, ""}};
    save_config(config_path, config);
    ScopedRemoteLimits scoped(limits(60s, 60s));

    // The second argument bounds how long start-up waits for the folders. The remote limits above
    // are far longer, so it cannot be they that end the wait.
    PreparedEngine engine = prepare_engine(config_path, 3s);

    EXPECT_FALSE(gitignore_lacks_pattern(sandbox.read_file(fine + "/.gitignore"), ".DS_Store"));
    EXPECT_TRUE(contains(sandbox.git_ok(fine, {"log", "--format=%s", "origin/main"}), "\n")) << "pushed";
    // Git prints "[ahead n]" for commits that were not pushed; its absence shows that the start-up
    // commit reached the remote.
    EXPECT_EQ(sandbox.git_ok(fine, {"status", "--porcelain", "--branch"}).find("ahead"), std::string::npos);
    EXPECT_FALSE(processes_running_under(stuck).empty()) << "the stuck push goes on behind start-up";
    SyncMsg message;
    int watches = 0;
    while (engine.receiver.try_recv(message) == RecvStatus::Item) watches += std::holds_alternative<Watch>(message);
    // The stuck folder is watched as well: changes in it must not be missed because its push is
    // slow.
    EXPECT_EQ(watches, 2);

    // Otherwise the push would run on for up to a minute, past the end of the server and the
    // sandbox it uses.
    kill_everything_under(stuck);
    EXPECT_TRUE(wait_for_running_processes(10s));
    set_git_author("", "");
}
