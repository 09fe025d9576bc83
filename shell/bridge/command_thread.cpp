/*
 * Runs posted jobs one after another on a separate thread. start keeps the channel's sender in the
 * handle and moves the receiver into the thread; post sends jobs, and stop ends the loop and waits
 * for its promise. The stop flag is shared, so a detached thread can still read it once the handle
 * is gone.
 */
#include "bridge/command_thread.h"

#include <system_error>

#include "base/bounded_join.h"

Result<std::unique_ptr<CommandThread>> CommandThread::start() {
    using Started = Result<std::unique_ptr<CommandThread>>;
    auto [sender, receiver] = make_channel<Job>();
    std::unique_ptr<CommandThread> handle(new CommandThread(std::move(sender)));
    std::promise<void> done;
    handle->done_ = done.get_future();
    try {
        handle->thread_ = std::thread(
            [jobs = std::move(receiver), stopping = handle->stopping_, done = std::move(done)]() mutable {
                for (;;) {
                    Job job;
                    // The hour is no deadline: a timeout matches neither status below, and the
                    // loop waits again.
                    const RecvStatus status = jobs.recv_for(job, std::chrono::hours(1));
                    if (status == RecvStatus::Disconnected) break;
                    // Jobs still queued at stop are dropped: their git would not start anyway.
                    if (status == RecvStatus::Item && !stopping->load()) job();
                }
                done.set_value();
            });
    } catch (const std::system_error&) {
        return Started::failure("failed to spawn thread");
    }
    return Started::success(std::move(handle));
}

bool CommandThread::post(std::function<void()> job) {
    if (!jobs_ || stopping_->load()) return false;
    return jobs_->send(std::move(job));
}

bool CommandThread::stop(std::chrono::milliseconds bound) {
    if (joined_) return *joined_;
    // Set before the sender is dropped, so that the loop discards what is still queued instead of
    // running it.
    stopping_->store(true);
    jobs_.reset();  // the last sender: the loop ends once the running job returns
    joined_ = join_within(thread_, done_, bound);
    return *joined_;
}

CommandThread::~CommandThread() {
    // When the spawn fails, start destroys a handle that has no thread; joinable() is false then
    // and there is nothing to wait for.
    if (!joined_ && thread_.joinable()) stop(std::chrono::milliseconds::max());
}
