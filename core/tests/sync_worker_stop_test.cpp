// Stopping the worker: the Stop message, the thread handle, and the headless
// engine's answer to SIGINT and SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "child_processes.h"
#include "config/config_store.h"
#include "git_sandbox.h"
#include "recording_app_handle.h"
#include "repo/os_metadata_ignore.h"
#include "stub_http_server.h"
#include "sync/sync_worker.h"
#include "base/text_util.h"

namespace {
using namespace std::chrono_literals;

// True while a git fetch of ours runs under `folder` (start-up's own local
// runs there do not count).
bool fetch_runs_under(const std::string& folder) {
    for (pid_t pid : processes_running_under(folder)) {
        // A process can end between the listing and this open, so a file that does not open is
        // skipped rather than taken as an error.
        std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "r");
        if (!file) continue;
        char buffer[4096];
        size_t n = std::fread(buffer, 1, sizeof buffer, file);
        std::fclose(file);
        std::string cmdline(buffer, n);
        // The arguments in cmdline are separated by NUL bytes, as in "git\0fetch\0-q\0". The
        // explicit length 6 keeps the NUL in the search text, so "fetch" must end an argument;
        // without it the text would stop at the "h" and match the word anywhere.
        if (contains(cmdline, std::string("fetch\0", 6))) return true;
    }
    return false;
}

// A sandbox with one linked project and the state a worker needs. The channel is declared before
// the state because the state is built from its sender. A test moves the receiver out, so one
// setup serves one worker.
struct WorkerSetup {
    WorkerSetup() {
        sandbox.make_remote("acme/docs");
        folder = sandbox.clone("acme/docs", "work");
        state.config.lock()->projects = {Project{"p1", "Docs", folder, "acme/docs", false, ""}};
    }
    GitSandbox sandbox;
    std::string folder;
    std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
    std::pair<SyncSender, SyncReceiver> channel = make_channel<SyncMsg>();
    AppState state{sandbox.path("config.json"), Config{}, channel.first};
};
}  // namespace

TEST(SyncWorkerStop, StopEndsTheLoopBeforeAnythingElseOfTheTurn) {
    WorkerSetup setup;
    SyncInstant now{};
    int watchers = 0;
    // The pause function moves `now` instead of sleeping. An unchanged `now` at the end therefore
    // proves that the worker never paused.
    SyncWorker worker(setup.state, setup.app, std::move(setup.channel.second),
                      WorkerClock{[&] { return now; }, [&](std::chrono::milliseconds d) { now += d; }},
                      [&](WatchHandler) {
                          ++watchers;
                          return Result<std::unique_ptr<RecursiveWatcher>>::failure("none");
                      });
    setup.sandbox.write_file(setup.folder + "/a.txt", "edit\n");
    // The order matters: an edit and a SyncNow stand before the Stop and would normally lead to a
    // cycle, and the Watch stands after it and would ask for a watcher. None of the three may have
    // an effect.
    for (SyncMsg message : {SyncMsg{Changed{setup.folder + "/a.txt"}}, SyncMsg{SyncNow{}}, SyncMsg{Stop{}},
                            SyncMsg{Watch{setup.folder}}})
        setup.state.tx.lock()->send(std::move(message));
    const SyncInstant fetch_before = worker.last_fetch();
    worker.run_turn();
    worker.run_turn();
    EXPECT_TRUE(worker.stopped());
    EXPECT_EQ(setup.app->count("status", "syncing"), 0u) << "no cycle after a Stop";
    EXPECT_EQ(worker.last_fetch(), fetch_before) << "no fetch after a Stop";
    EXPECT_EQ(watchers, 0) << "messages after the Stop are left";
    EXPECT_EQ(now, SyncInstant{}) << "no pause either";
}

TEST(SyncWorkerStop, RunningWorkerTurnsEverySecondAndJoinsOnStop) {
    WorkerSetup setup;
    // Unlike the test above, this one runs the worker's thread in real time, hence the waits of up
    // to 30 seconds.
    auto started = SyncWorkerThread::start(setup.state, setup.app, std::move(setup.channel.second));
    ASSERT_TRUE(started.ok()) << started.error;
    // Sent once the first turn is over, while it pauses: a later turn takes them.
    ASSERT_TRUE(setup.app->wait_for_count("status", "fetched", 1, 30s));
    setup.sandbox.write_file(setup.folder + "/a.txt", "edit\n");
    setup.state.tx.lock()->send(Changed{setup.folder + "/a.txt"});
    setup.state.tx.lock()->send(SyncNow{});
    ASSERT_TRUE(setup.app->wait_for_count("status", "synced", 1, 30s));
    EXPECT_EQ((*setup.state.statuses.lock())["p1"].detail, "Pushed; knowledge-base only");

    EXPECT_TRUE((*started.value)->stop(30s));
    // The first turn's fetch thread was joined with it.
    EXPECT_EQ(setup.app->count("status", "fetched"), 1u);
    EXPECT_TRUE((*started.value)->stop(0ms)) << "a second stop answers the first one's result";
}

TEST(HeadlessEngine, SigtermOrCtrlCStopsItWhileTheGitRunGoesOnUnharmed) {
    struct Case {
        const char* name;
        bool to_group;
        int signal;
    };
    // SIGTERM goes to the engine's process alone, whereas Ctrl+C in a terminal reaches the whole
    // foreground group, so that case signals the group by its negative id.
    for (const Case& c : {Case{"SIGTERM", false, SIGTERM}, Case{"Ctrl+C", true, SIGINT}}) {
        SCOPED_TRACE(c.name);
        GitSandbox sandbox;
        sandbox.make_remote("acme/docs");
        std::string folder = sandbox.clone("acme/docs", "work");
        ensure_os_metadata_gitignore(folder);  // start-up then has nothing to push
        // The first turn's fetch meets a remote that accepts and says nothing.
        StubHttpServer server(StubHttpServer::Mode::Silent);
        sandbox.git_ok(folder, {"remote", "set-url", "origin", server.url("acme/docs.git")});
        Config config;
        config.projects = {Project{"p1", "Docs", folder, "acme/docs", false, ""}};
        save_config(sandbox.path("home/.config/dev.quenbydocs.desktop/config.json"), config);

        std::string out = sandbox.path("engine.out");
        pid_t engine = spawn_in_own_group({QUENBY_HEADLESS_ENGINE}, sandbox.root(), out);
        // Whatever fails below, nothing of this round outlives it.
        struct Cleanup {
            // Held by reference so that setting the test's variable to -1 after the wait turns the
            // kill off. A process id that has been waited for may already belong to another
            // process.
            pid_t& engine;
            std::string folder;
            ~Cleanup() {
                if (engine > 0) {
                    ::kill(-engine, SIGKILL);
                    wait_for_child(engine);
                }
                kill_everything_under(folder);
            }
        } cleanup{engine, folder};
        auto deadline = std::chrono::steady_clock::now() + 30s;
        // The signal must arrive while the fetch is in progress, so the test first waits until one
        // can be seen under the folder.
        while (!fetch_runs_under(folder) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(fetch_runs_under(folder)) << sandbox.read_file(out);

        ::kill(c.to_group ? -engine : engine, c.signal);
        int status = wait_for_child(engine);
        engine = -1;
        // A normal exit with code 0 is required; an engine killed by the signal itself would fail
        // WIFEXITED.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sandbox.read_file(out);
        std::string said = sandbox.read_file(out);
        EXPECT_TRUE(contains(said, "Quenby Dade engine: stopping.\n")) << said;
        EXPECT_TRUE(contains(said, "a git run still in progress finishes on its own")) << said;
        EXPECT_TRUE(fetch_runs_under(folder)) << "the fetch neither died with us nor got the Ctrl+C";
        // The silent server never ends the fetch that was left running, so it is killed here
        // before the next round.
        kill_everything_under(folder);
        EXPECT_TRUE(wait_until_none_runs_under(folder, 10s));
    }
}
