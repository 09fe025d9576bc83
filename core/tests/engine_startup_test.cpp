/*
 * Checks engine start-up from two sides, against scratch git repositories and config files. The
 * in-process tests save a Config, give its path to prepare_engine, and then look at the state, the
 * queued messages and the push failures it returns; one hands the receiver on to a SyncWorker and
 * drives it turn by turn. The HeadlessEngine tests run the built program as a child process, point
 * XDG_CONFIG_HOME into the sandbox and judge it by what it prints. In both kinds the repositories
 * and the config have to be in place before the start, because start-up acts on what it finds
 * there.
 */
#include <algorithm>
#include <filesystem>
#include <optional>

#include <QProcess>
#include <gtest/gtest.h>

#include "base/file_digest.h"
#include "config/config_store.h"
#include "app/engine_startup.h"
#include "git/git_author.h"
#include "git_sandbox.h"
#include "repo/os_metadata_ignore.h"
#include "process_limit.h"
#include "recording_app_handle.h"
#include "scoped_env.h"
#include "base/text_util.h"

TEST(EngineStartup, ConfigFolderFollowsXdgThenHome) {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(app_config_folder(), "/x/config/dev.quenbydocs.desktop");
    // A relative XDG_CONFIG_HOME does not count, so the folder comes from HOME with .config added.
    // This value is layered over the one set above and goes out of scope first.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative");
    ScopedEnv home("HOME", "/home/q");
    EXPECT_EQ(app_config_folder(), "/home/q/.config/dev.quenbydocs.desktop");
}

TEST(EngineStartup, PreparesEveryLinkedFolderAndQueuesItsWatch) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    sandbox.commit_file(work, ".quenby/_history.json", "{\"entries\":[]}\n", "history");
    sandbox.git_ok(work, {"push", "-q"});
    // The working copy now differs from the committed text. Start-up has to bring the committed
    // text back, which the read after prepare_engine checks.
    sandbox.write_file(work + "/.quenby/_history.json", "changed by the script\n");

    Config config;
    // The spaces around the name are deliberate: the author that git gets has to be the trimmed
    // "Ada".
    config.preferences.owner_name = " Ada ";
    // The first project has no folder. It has to stay in the loaded config yet put nothing in the
    // queue, so the queue below holds messages for the second project alone.
    config.projects = {Project{"p-unlinked", "Unlinked", "", "acme/other", false, ""},
                       Project{"p-1", "Docs", work, "acme/docs", false, ""}};
    std::string path = sandbox.path("config/config.json");
    save_config(path, config);

    PreparedEngine engine = prepare_engine(path);
    EXPECT_EQ(engine.state->config.lock()->projects, config.projects);
    EXPECT_EQ(copy_git_author().name, "Ada");
    // The author is process-wide state that prepare_engine has set, so it is cleared here to keep
    // "Ada" out of tests that run later in the same process.
    set_git_author("", "");
    EXPECT_EQ(sandbox.read_file(work + "/.quenby/_history.json"), "{\"entries\":[]}\n");
    EXPECT_FALSE(gitignore_lacks_pattern(sandbox.read_file(work + "/.gitignore"), ".DS_Store"));

    // The worker hears of the ignore block's write before it watches the folder.
    SyncMsg message;
    ASSERT_EQ(engine.receiver.try_recv(message), RecvStatus::Item);
    ASSERT_TRUE(std::holds_alternative<ExpectWrite>(message));
    EXPECT_EQ(std::get<ExpectWrite>(message).path, work + "/.gitignore");
    // The digest is taken from the file as it now lies on disk, so the announced write has to
    // match the final bytes of .gitignore and not an earlier stage of them.
    EXPECT_EQ(std::get<ExpectWrite>(message).sha256_hex, file_sha256_hex(work + "/.gitignore"));
    ASSERT_EQ(engine.receiver.try_recv(message), RecvStatus::Item);
    ASSERT_TRUE(std::holds_alternative<Watch>(message));
    EXPECT_EQ(std::get<Watch>(message).folder, work);
    // The state's sender is the only one left: the channel stays open while it lives.
    EXPECT_EQ(engine.receiver.try_recv(message), RecvStatus::Empty);
    engine.state.reset();
    EXPECT_EQ(engine.receiver.try_recv(message), RecvStatus::Disconnected);
}

TEST(EngineStartup, IgnoreBlockTheHookKeptUncommittedIsNoEditAtTheWatch) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    const std::string work = sandbox.clone("acme/docs", "work");
    // A refusing hook keeps the block's commit out, so git still reports
    // .gitignore as changed when the worker's watch begins.
    sandbox.write_file(work + "/.git/hooks/pre-commit", "#!/bin/sh\nexit 1\n");
    // Git skips a hook that is not executable; without this the commit would go through and the
    // case would not arise.
    std::filesystem::permissions(work + "/.git/hooks/pre-commit", std::filesystem::perms::owner_all);
    Config config;
    config.projects = {Project{"p-1", "Docs", work, "acme/docs", false, ""}};
    const std::string path = sandbox.path("config/config.json");
    save_config(path, config);

    PreparedEngine engine = prepare_engine(path);
    // Confirms the setup before the worker runs: the block is staged, but the hook kept it from
    // being committed.
    ASSERT_EQ(sandbox.git_ok(work, {"diff", "--cached", "--name-only"}), ".gitignore\n");
    // Time is driven by hand: a pause moves `now` forward instead of sleeping. Both lambdas hold
    // `now` by reference, so it has to outlive the worker and is declared before it.
    SyncInstant now{};
    WorkerClock clock{[&now] { return now; }, [&now](std::chrono::milliseconds pause) { now += pause; }};
    SyncWorker worker(*engine.state, std::make_shared<RecordingAppHandle>(), std::move(engine.receiver), clock);
    // This first turn takes in the messages start-up queued. Git lists .gitignore as changed at
    // this point, yet it must not become a pending change, since the engine wrote it.
    worker.run_turn();
    ASSERT_TRUE(worker.has_watcher());
    EXPECT_TRUE(worker.pending_changes().empty());

    // The user's own edit of the file is theirs.
    const std::string gitignore = work + "/.gitignore";
    sandbox.write_file(gitignore, sandbox.read_file(gitignore) + "*.log\n");
    // The change is sent by hand through the state's sender, so the next turn has it without
    // waiting for the file system to report it. The added line gives the file other contents than
    // start-up announced, and so it counts as an edit.
    engine.state->tx.lock()->send(Changed{gitignore});
    worker.run_turn();
    EXPECT_EQ(worker.pending_changes().size(), 1u);
    EXPECT_EQ(worker.pending_changes().count(gitignore), 1u);
}

TEST(EngineStartup, IgnoreBlockThatCannotBePushedLeavesTheProjectPendingAndIsToldOnce) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    const std::string work = sandbox.clone("acme/docs", "work");
    sandbox.refuse_pushes("acme/docs", "protected branch");
    Config config;
    config.projects = {Project{"p-1", "Docs", work, "acme/docs", false, ""}};
    const std::string path = sandbox.path("config/config.json");
    save_config(path, config);

    PreparedEngine engine = prepare_engine(path);
    RecordingAppHandle app;
    // prepare_engine only collects push failures; this call turns them into a project status and a
    // notification. The notices go through their own call, and the list is empty here, so the one
    // refusal is not told twice.
    report_startup_push_failures(*engine.state, app, engine.push_failures);
    report_startup_notices(*engine.state, app, engine.notices);

    EXPECT_TRUE(engine.notices.empty());
    ProjectStatus status = (*engine.state->statuses.lock())["p-1"];
    // Pending, because the commit exists locally and only the push was refused. The log check at
    // the end confirms that the commit was kept.
    EXPECT_EQ(status.state, ProjectState::Pending);
    EXPECT_TRUE(status.detail.starts_with("Committed (push skipped): remote: protected branch; ! [remote rejected] "))
        << status.detail;
    ASSERT_EQ(app.notifications().size(), 1u);
    EXPECT_TRUE(app.notifications()[0].starts_with("Docs: GitHub refused the push: remote: protected branch; "))
        << app.notifications()[0];
    EXPECT_EQ(trim_unicode(sandbox.git_ok(work, {"log", "-1", "--format=%s"})), "quenby: ignore OS metadata files");
}

TEST(EngineStartupDeathTest, RefusedWorkerThreadIsNamed) {
    if (!can_forbid_new_processes()) GTEST_SKIP() << "the number of threads cannot be limited here";
    // The threadsafe style runs the test binary again for the child instead of continuing from a
    // bare fork, so the child does not start from a copy of a process whose other threads are
    // gone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No sandbox: the child re-runs this body and ends with _exit, which would leave it behind.
    auto start_refused = [] {
        PreparedEngine engine = prepare_engine("/nonexistent/quenby-test/config.json");
        // The limit is set after prepare_engine, so that starting the worker is what runs into it.
        // Exit code 2 marks a limit that could not be set, and the expected code 0 then fails the
        // test.
        if (!forbid_new_processes()) _exit(2);
        auto started = start_sync_worker(*engine.state, std::make_shared<RecordingAppHandle>(), std::move(engine.receiver));
        std::fprintf(stderr, "%s: %s\n", started.ok() ? "success" : "failure", started.error.c_str());
        std::fflush(stderr);
        _exit(0);
    };
    // The pattern is anchored at both ends, so any other output on standard error fails the test
    // too.
    EXPECT_EXIT(start_refused(), testing::ExitedWithCode(0), "^failure: failed to spawn thread\n$");
}

namespace {
// What the headless program prints before it settles down to sync: its
// standard output up to the banner, and its standard error by then.
struct StartupWords {
    std::string out;
    std::string err;
};

// Runs the program until its banner shows, then kills it and returns both streams. If the program
// does not start, both texts stay empty and the caller's check for the banner fails.
StartupWords headless_startup(const std::string& config_home) {
    QProcess engine;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config_home));
    engine.setProcessEnvironment(env);
    engine.start(QUENBY_HEADLESS_ENGINE, {});
    StartupWords words;
    if (!engine.waitForStarted(10000)) return words;
    // Ends at the banner, or when a single wait brings nothing: 20 seconds of silence or the end
    // of the process. The limit holds for each wait, not for the whole loop.
    while (!contains(words.out, "(Ctrl+C stops).\n") && engine.waitForReadyRead(20000))
        words.out += engine.readAllStandardOutput().toStdString();
    engine.kill();
    engine.waitForFinished(10000);
    words.out += engine.readAllStandardOutput().toStdString();
    words.err = engine.readAllStandardError().toStdString();
    return words;
}
}  // namespace

TEST(HeadlessEngine, SaysWhenConfigJsonCannotBeReadAndHowManyFoldersItWatches) {
    GitSandbox sandbox;
    const std::string folder = sandbox.path("config/dev.quenbydocs.desktop");
    const std::string path = folder + "/config.json";
    Config two;
    // Three projects of which the middle one has no folder, so the expected count is 2: the banner
    // counts linked folders, not projects.
    two.projects = {Project{"a", "A", sandbox.path("a"), "acme/a", false, ""},
                    Project{"u", "Unlinked", "", "acme/u", false, ""},
                    Project{"b", "B", sandbox.path("b"), "acme/b", false, ""}};
    save_config(sandbox.path("two.json"), two);
    // The byte-order mark case reuses this text, so it differs from the readable case by its three
    // leading bytes alone.
    const std::string two_text = sandbox.read_file(sandbox.path("two.json"));
    struct Case {
        const char* name;
        std::optional<std::string> text;  // nothing: no file at all
        bool unreadable;
        const char* watching;
    };
    const Case cases[] = {
        {"no file", std::nullopt, false, "watching 0 folders"},
        {"two linked", two_text, false, "watching 2 folders"},
        {"garbage", std::string("projects: none"), true, "watching 0 folders"},
        {"empty", std::string(), true, "watching 0 folders"},
        {"wrong type", std::string("[]"), true, "watching 0 folders"},
        {"byte-order mark", "\xEF\xBB\xBF" + two_text, true, "watching 0 folders"},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left, so that "no file" really starts without a config and
        // no case sees another's text.
        std::filesystem::remove_all(folder);
        if (c.text) sandbox.write_file(path, *c.text);
        StartupWords words = headless_startup(sandbox.path("config"));
        EXPECT_TRUE(contains(words.out, std::string("Quenby Dade engine: ") + c.watching + " linked in " + path))
            << c.name << ": " << words.out;
        const std::string notice = "Could not read " + path + " (";
        const std::string aside = "); it will be kept aside as " + path + ".unreadable at the first save.\n";
        // Compared with the flag rather than just expected, so a readable or absent config must
        // not bring the complete notice either.
        EXPECT_EQ(contains(words.err, notice) && contains(words.err, aside), c.unreadable) << c.name << ": " << words.err;
        if (c.unreadable) {
            EXPECT_EQ(std::count(words.err.begin(), words.err.end(), '\n'), 1) << c.name << ": " << words.err;
            // The notice promises to set the file aside at the first save, and nothing is saved
            // here, so the text must be unchanged. Each unreadable case has a text, so the
            // optional holds a value.
            EXPECT_EQ(sandbox.read_file(path), *c.text) << c.name << ": the file stays until a save";
        }
    }
}

namespace {
// The lines of `out` that begin with `prefix`, in order.
std::vector<std::string> lines_starting(const std::string& out, const std::string& prefix) {
    std::vector<std::string> found;
    // The views point into `out`; emplace_back copies each match into a string of its own, so the
    // result does not depend on `out` living on.
    for (std::string_view line : split_terminated(out, '\n'))
        if (line.starts_with(prefix)) found.emplace_back(line);
    return found;
}
}  // namespace

TEST(HeadlessEngine, PrintsOneLineForEachChangeOfAProjectsStatus) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    const std::string docs = sandbox.clone("acme/docs", "docs");
    sandbox.make_remote("acme/wiki");
    const std::string wiki = sandbox.clone("acme/wiki", "wiki");
    for (const std::string& folder : {docs, wiki}) ensure_os_metadata_gitignore(folder);  // start-up commits nothing
    // The hook complains in two lines and the status has to stay on one, so they are expected
    // joined by a space: "refused by hook ask the admin".
    sandbox.write_file(wiki + "/.git/hooks/pre-commit", "#!/bin/sh\necho refused by hook >&2\necho ask the admin >&2\nexit 1\n");
    std::filesystem::permissions(wiki + "/.git/hooks/pre-commit", std::filesystem::perms::owner_all);
    Config config;
    // Thirty seconds of debounce, which still fits into the 120 seconds the loop below allows.
    config.preferences.debounce_ms = 30000;
    config.projects = {Project{"p-docs", "Docs", docs, "acme/docs", false, ""},
                       Project{"p-wiki", "Wiki", wiki, "acme/wiki", false, ""}};
    save_config(sandbox.path("config/dev.quenbydocs.desktop/config.json"), config);
    // Saved before the start: the first turn takes both in from git.
    sandbox.write_file(docs + "/guide.md", "# Guide\n");
    sandbox.write_file(wiki + "/page.md", "# Page\n");

    QProcess engine;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(sandbox.path("config")));
    env.insert("QUENBY_REWRITE_CLI", QUENBY_CLI_SCRIPT);
    engine.setProcessEnvironment(env);
    engine.start(QUENBY_HEADLESS_ENGINE, {});
    ASSERT_TRUE(engine.waitForStarted(10000));
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The two projects may finish in either order, so the loop waits for both end states and the
    // checks filter the output by project.
    auto both_ended = [&] { return contains(out, "Docs: synced") && contains(out, "Wiki: invalid"); };
    while (!both_ended() && std::chrono::steady_clock::now() < deadline)
        if (engine.waitForReadyRead(1000)) out += engine.readAllStandardOutput().toStdString();
    // Asks the program to end and then reads the rest, so a status line repeated late would still
    // show up in the exact lists below.
    engine.terminate();
    engine.waitForFinished(20000);
    out += engine.readAllStandardOutput().toStdString();

    EXPECT_EQ(lines_starting(out, "Docs: "),
              (std::vector<std::string>{"Docs: syncing: Committing", "Docs: synced: Pushed; knowledge-base only"}))
        << out;
    EXPECT_EQ(lines_starting(out, "Wiki: "),
              (std::vector<std::string>{"Wiki: syncing: Committing", "Wiki: invalid: refused by hook ask the admin"}))
        << out;
    EXPECT_EQ(lines_starting(out, "Quenby Dade: Wiki: refused by hook").size(), 1u) << "the notification's own line: "
                                                                                   << out;
}
