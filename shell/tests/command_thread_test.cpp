// The thread of the long commands at Quit: what is queued is dropped, what runs
// gets the bounded wait.

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "bridge/command_thread.h"

namespace {
using namespace std::chrono_literals;

// Lets a test hold a job at a known point: the job sets started, then blocks until the test sets
// release. The member released is initialised from release and must stay declared after it.
struct HeldJob {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
};

TEST(CommandThread, StopDropsTheQueuedJobsAndWaitsForTheRunningOneWithinItsBound) {
    auto commands = CommandThread::start();
    ASSERT_TRUE(commands.ok());
    CommandThread& thread = **commands.value;
    auto held = std::make_shared<HeldJob>();
    // Its use count shows whether the queued job still exists: the test's pointer and the job's
    // copy make 2, and 1 remains once the job is destroyed.
    auto queued_ran = std::make_shared<std::atomic<bool>>(false);
    std::future<void> started = held->started.get_future();
    ASSERT_TRUE(thread.post([held] {
        held->started.set_value();
        held->released.wait();
    }));
    ASSERT_TRUE(thread.post([queued_ran] { queued_ran->store(true); }));
    // Without this wait, stop could come before the first job was taken up, and there would be no
    // running job to outlast the bound.
    started.wait();

    EXPECT_FALSE(thread.stop(0ms)) << "the running job outlasts the bound: detached";
    EXPECT_FALSE(thread.stop(std::chrono::milliseconds::max())) << "later calls answer the first";
    EXPECT_FALSE(thread.post([queued_ran] { queued_ran->store(true); })) << "nothing is taken after stop";
    // Detached, it ends once its job returns and skips the queued one; what they use is shared with it.
    held->release.set_value();
    // A thread that never lets go then fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (queued_ran.use_count() > 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(queued_ran.use_count(), 1) << "the thread let go of the queued job";
    EXPECT_FALSE(queued_ran->load());
}

TEST(CommandThread, StopJoinsOnceTheRunningJobEnds) {
    auto commands = CommandThread::start();
    ASSERT_TRUE(commands.ok());
    auto held = std::make_shared<HeldJob>();
    std::future<void> started = held->started.get_future();
    ASSERT_TRUE((*commands.value)->post([held] {
        held->started.set_value();
        held->released.wait();
    }));
    started.wait();
    // Released before stop, whose wait here has no bound.
    held->release.set_value();
    EXPECT_TRUE((*commands.value)->stop(std::chrono::milliseconds::max()));
}
}  // namespace
