#pragma once
// Ending a thread at shutdown without waiting on it for ever.

#include <chrono>
#include <future>
#include <thread>

// Waits at most `bound` (milliseconds::max(): no bound) for `done`, which the
// thread makes ready as its last act, then joins the thread; past the bound
// it detaches it instead, and what the thread uses must then outlive the
// process's end. True when joined.
bool join_within(std::thread& thread, std::future<void>& done, std::chrono::milliseconds bound);
