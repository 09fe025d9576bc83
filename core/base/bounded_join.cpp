/*
 * Joins a thread only once its future is ready; the unbounded case waits without computing a
 * deadline.
 */
#include "base/bounded_join.h"

bool join_within(std::thread& thread, std::future<void>& done, std::chrono::milliseconds bound) {
    if (bound == std::chrono::milliseconds::max()) done.wait();
    else if (done.wait_for(bound) != std::future_status::ready) {
        thread.detach();
        return false;
    }
    thread.join();
    return true;
}
