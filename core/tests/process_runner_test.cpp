#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <thread>

#include "git/process_runner.h"

namespace {
using namespace std::chrono_literals;

bool alive(pid_t pid) {
    std::ostringstream path;
    path << "/proc/" << pid << "/stat";
    FILE* file = std::fopen(path.str().c_str(), "r");
    if (!file) return false;
    char state = 0;
    int ignored = 0;
    char name[256];
    bool running = std::fscanf(file, "%d (%255[^)]) %c", &ignored, name, &state) == 3 && state != 'Z';
    std::fclose(file);
    return running;
}
}  // namespace

TEST(ProcessRunner, StandardInputCarriesTheGivenBytesThenEnds) {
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
    ProcessResult run = run_process({"sh", {"-c", "echo $$; cut -d' ' -f5,6 /proc/$$/stat"}, std::nullopt, {}});
    ASSERT_TRUE(run.succeeded());
    std::istringstream lines(run.out);
    pid_t child = 0, group = 0, session = 0;
    lines >> child >> group >> session;
    EXPECT_EQ(group, child);
    EXPECT_EQ(session, child);
    EXPECT_NE(session, getsid(0));
}

TEST(ProcessRunner, TimeLimitEndsTheChildAndEverythingItStarted) {
    ProcessRequest request{"sh", {"-c", "sleep 30 & echo $!; wait"}, std::nullopt, {}};
    request.time_limit = 300ms;
    ProcessResult run = run_process(request);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timed_out);
    EXPECT_FALSE(run.succeeded());
    pid_t grandchild = std::stoi(run.out);
    for (int i = 0; i < 100 && alive(grandchild); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(alive(grandchild));

    request.time_limit = 30s;
    request.args = {"-c", "exit 4"};
    run = run_process(request);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 4);
}

TEST(ProcessRunnerDeathTest, NothingStartsOnceStopping) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto stopped_run = [] {
        stop_starting_processes();
        ProcessResult run = run_process({"true", {}, std::nullopt, {}});
        std::fprintf(stderr, "%d %s\n", run.started, run.start_error.c_str());
        std::fflush(stderr);
        _exit(0);
    };
    EXPECT_EXIT(stopped_run(), testing::ExitedWithCode(0), "^0 " + std::string(kStoppingStartError) + "\n$");
}
