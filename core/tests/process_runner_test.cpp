/*
 * Runs real shell commands through run_process and judges them by the ProcessResult: how the run
 * ended, what it printed and which limit stopped it. Where a child's own pid, session or
 * descriptors matter, the script prints them and the test reads them back from run.out. Two cases
 * are death tests: their bodies run in a separate process that leaves by _exit, so what they
 * change there does not reach the other tests.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include <QTemporaryDir>

#include "child_processes.h"
#include "git/process_runner.h"

namespace {
using namespace std::chrono_literals;
}  // namespace

TEST(ProcessRunner, StandardInputCarriesTheGivenBytesThenEnds) {
    // The explicit length 4 keeps the NUL byte; built from the literal alone, the string would end
    // after "a". The last input, 1 MiB, is larger than a Linux pipe holds by default, so cat
    // blocks on its output unless the runner reads while it is still writing.
    const std::string cases[] = {"", std::string("a\0b\n", 4), std::string(1 << 20, 'x')};
    for (const std::string& input : cases) {
        ProcessRequest request{"cat", {}, std::nullopt, {}};
        request.stdin_data = input;
        ProcessResult run = run_process(request);
        ASSERT_TRUE(run.succeeded());
        EXPECT_EQ(run.out, input) << input.size() << " bytes";
    }
}

// A terminal's Ctrl+C or hang-up goes to our group and session only.
TEST(ProcessRunner, ChildLeadsASessionOfItsOwn) {
    // Fields 5 and 6 of the stat line are the process group and the session. Counting by spaces
    // works because the command name there, "(sh)", has none.
    ProcessResult run = run_process({"sh", {"-c", "echo $$; cut -d' ' -f5,6 /proc/$$/stat"}, std::nullopt, {}});
    ASSERT_TRUE(run.succeeded());
    std::istringstream lines(run.out);
    pid_t child = 0, group = 0, session = 0;
    lines >> child >> group >> session;
    EXPECT_EQ(group, child);
    EXPECT_EQ(session, child);
    EXPECT_NE(session, getsid(0));
}

// A descriptor opened without close-on-exec (as libraries do) never reaches the child.
TEST(ProcessRunner, ChildGetsOnlyItsThreeStandardStreams) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The shell looks for both pipe numbers among its own descriptors and echoes those it finds.
    // Without the final "exit 0", a last number that is absent would leave status 1 and the run
    // would not count as succeeded.
    const std::string probe = "for fd in " + std::to_string(ends[0]) + " " + std::to_string(ends[1]) +
                              "; do [ -e /proc/$$/fd/$fd ] && echo $fd; done; exit 0";
    ProcessResult run = run_process({"sh", {"-c", probe}, std::nullopt, {}});
    ::close(ends[0]);
    ::close(ends[1]);
    ASSERT_TRUE(run.succeeded()) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(ProcessRunner, TimeLimitEndsTheChildAndEverythingItStarted) {
    // The shell prints the pid of its background sleep before it waits, so output written ahead of
    // the time limit has to survive it: stoi below throws on an empty string.
    ProcessRequest request{"sh", {"-c", "sleep 30 & echo $!; wait"}, std::nullopt, {}};
    request.time_limit = 300ms;
    ProcessResult run = run_process(request);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timed_out);
    EXPECT_FALSE(run.succeeded());
    pid_t grandchild = std::stoi(run.out);
    EXPECT_TRUE(wait_until_gone(grandchild, 2s));

    request.time_limit = 30s;
    request.args = {"-c", "exit 4"};
    run = run_process(request);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 4);
}

TEST(ProcessRunnerDeathTest, NothingStartsOnceStopping) {
    // In this style the test binary is started afresh for the death test, so the stop made inside
    // the lambda leaves this process able to run children.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto stopped_run = [] {
        stop_starting_processes();
        ProcessResult run = run_process({"true", {}, std::nullopt, {}});
        std::fprintf(stderr, "%d %s\n", run.started, run.start_error.c_str());
        std::fflush(stderr);
        _exit(0);
    };
    // The leading 0 is run.started printed as a number. The error text becomes part of a regular
    // expression, so special characters in it would change the match.
    EXPECT_EXIT(stopped_run(), testing::ExitedWithCode(0), "^0 " + std::string(kStoppingStartError) + "\n$");
}

TEST(ProcessRunner, OutputLimitEndsTheChildAsSoonAsItWritesMoreAndKeepsTheFirstBytes) {
    constexpr size_t kLimit = 1 << 20;
    struct Case {
        const char* name;
        const char* script;
        bool exceeded;
    };
    // The first script writes exactly 1048576 bytes to stdout and 5 more to stderr, and still must
    // succeed: the limit holds for each stream, not for their sum.
    const Case cases[] = {
        {"exactly the limit, then exits", "head -c 1048576 /dev/zero; echo done >&2", false},
        {"without end on stdout", "yes", true},
        {"without end on stderr", "yes >&2", true},
        {"1.5 GB at once", "head -c 1500M /dev/zero", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessRequest request{"sh", {"-c", c.script}, std::nullopt, {}};
        request.output_limit = kLimit;
        request.time_limit = 60s;  // only reached when the limit is not
        ProcessResult run = run_process(request);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.output_exceeded, c.exceeded);
        EXPECT_EQ(run.succeeded(), !c.exceeded);
        EXPECT_LE(run.out.size(), kLimit);
        EXPECT_LE(run.err.size(), kLimit);
        // The larger stream is the one the script filled. Equality shows that a run cut short
        // still hands back the full first 1 MiB.
        EXPECT_EQ(std::max(run.out.size(), run.err.size()), kLimit);
    }
}

// The engine exits without waiting for a run: a hook's `sleep` must not live
// on past the run's time limit.
TEST(ProcessRunnerDeathTest, KeeperEndsWhatStillRunsAtItsTimeLimitAfterWeExited) {
    // Forked, not run again: the child must use this folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string where = folder.path().toStdString();
    const std::string started = where + "/started";
    auto exit_while_it_runs = [&] {
        // The run would inherit the death test's pipe, and hold the test until it ends.
        for (int fd = 3; fd < 1024; ++fd)
            if (int flags = fcntl(fd, F_GETFD); flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        // run_process would hold this thread until the limit, so it runs on a detached one and the
        // process can exit in the middle of the run.
        std::thread([&] {
            ProcessRequest request{"sh", {"-c", "sleep 600 & touch started; wait"}, where, {}};
            request.time_limit = 3s;
            run_process(request);
        }).detach();
        // The file appears once the sleep has been launched. Status 1 fails the expected exit code
        // when it never does.
        if (!wait_for_file(started, 10s)) _exit(1);
        leave_time_limit_keeper();
        _exit(0);
    };
    EXPECT_EXIT(exit_while_it_runs(), testing::ExitedWithCode(0), "");
    // This has to be reached within the run's 3 seconds, or the run may rightly be gone already.
    EXPECT_FALSE(processes_running_under(where).empty()) << "the run outlived us";
    // 20 seconds is far less than the sleep's 600, so an end seen here cannot be the sleep
    // finishing by itself.
    EXPECT_TRUE(wait_until_none_runs_under(where, 20s)) << "and ended at its time limit";
    kill_everything_under(where);
}
