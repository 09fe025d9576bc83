#pragma once
// Builds the application context on a thread of its own with an 8 MiB stack,
// as start-up does before the event loop.

#include <cstddef>
#include <functional>
#include <string>

#include "app_context.h"

inline constexpr std::size_t CONTEXT_THREAD_STACK_BYTES = 8 * 1024 * 1024;

struct ContextThreadOutcome {
    bool started = false;       // false: the system refused the thread
    std::string start_error;    // the system's error when not started
    ContextOutcome built;       // the thread's result when started
};

// Body of the context-creation thread: generated_context over the table.
ContextOutcome context_creation_thread_entry(EmbeddedAssetTable assets);

// Runs `body` on a named thread with CONTEXT_THREAD_STACK_BYTES of stack and
// waits for it. A body that throws counts as a failed build.
ContextThreadOutcome run_on_context_thread(const std::function<ContextOutcome()>& body);

// What start-up does with the outcome: the context, or one line on standard
// error ("unable to create thread with 8MiB stack" and the system error, or the
// generated context's failure) and the end of the process with exit code 101.
AppContext context_or_exit(ContextThreadOutcome outcome);

// Both together, for the program's entry.
AppContext create_context_or_exit(EmbeddedAssetTable assets);
