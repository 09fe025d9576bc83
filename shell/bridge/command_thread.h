#pragma once
// The one thread on which the page's long commands (those that run git or a
// clone) run, one at a time, in the order they were posted, so that the event
// loop keeps serving the tray, the panel and the quick commands meanwhile.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "base/channel.h"
#include "base/result.h"

class CommandThread {
public:
    // Fails with "failed to spawn thread" when the system refuses a thread.
    static Result<std::unique_ptr<CommandThread>> start();

    // Queues `job` behind every job posted before it. False once stop was
    // called: the job is dropped unrun. Called from one thread (the GUI's).
    bool post(std::function<void()> job);

    // Drops the queued jobs and waits at most `bound` for the running one;
    // true when the thread was joined. On false it runs on, detached, and the
    // process must end without destroying what that job uses. Later calls
    // answer the first one's result.
    bool stop(std::chrono::milliseconds bound);
    // Stops without a bound if stop was never called.
    ~CommandThread();

    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

private:
    using Job = std::function<void()>;
    explicit CommandThread(Sender<Job> jobs) : jobs_(std::move(jobs)) {}

    std::optional<Sender<Job>> jobs_;  // dropped by stop, which ends the thread's loop
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
    std::future<void> done_;
    std::optional<bool> joined_;
};
