/*
 * Runs a context build on a POSIX thread with a chosen stack size and turns a refused thread or a
 * throwing body into a value. The caller's body and the result slot travel to the thread in a
 * ThreadJob; context_or_exit later unpacks the outcome or ends the process.
 */
#include "context_thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <pthread.h>

namespace {
struct ThreadJob {
    const std::function<ContextOutcome()>* body;
    ContextOutcome result;
};

void* run_job(void* raw) {
    auto* job = static_cast<ThreadJob*>(raw);
    // An exception must not leave a thread's start function, as that would end the process without
    // the error line that context_or_exit prints.
    try {
        job->result = (*job->body)();
    } catch (const std::exception& e) {
        job->result = {std::nullopt, e.what()};
    } catch (...) {
        job->result = {std::nullopt, "unknown failure"};
    }
    return nullptr;
}
}  // namespace

ContextOutcome context_creation_thread_entry(EmbeddedAssetTable assets) { return generated_context(assets); }

ContextThreadOutcome run_on_context_thread(const std::function<ContextOutcome()>& body) {
    // The thread works on this local through a raw pointer, so the join below must come before
    // result is read and before the return.
    ThreadJob job{&body, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK_BYTES);
    pthread_t thread;
    if (error == 0) error = pthread_create(&thread, &attributes, run_job, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) return {false, std::strerror(error), {}};
    pthread_setname_np(thread, "gen-context");
    pthread_join(thread, nullptr);
    return {true, {}, std::move(job.result)};
}

AppContext context_or_exit(ContextThreadOutcome outcome) {
    if (!outcome.started) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", outcome.start_error.c_str());
        std::fflush(stderr);
        std::exit(101);
    }
    if (!outcome.built.context) {
        std::fprintf(stderr, "the generated context failed during creation: %s\n", outcome.built.error.c_str());
        std::fflush(stderr);
        std::exit(101);
    }
    return std::move(*outcome.built.context);
}

AppContext create_context_or_exit(EmbeddedAssetTable assets) {
    return context_or_exit(run_on_context_thread([assets] { return context_creation_thread_entry(assets); }));
}
