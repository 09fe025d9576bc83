#pragma once
// How every git run of ours starts: no terminal prompt, stalled HTTP
// transfers aborted, and a ceiling for each run.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "git/process_runner.h"

// The limits of every git run, kept in one place (named for the remote ones
// it held first). A local run has a ceiling too: a hook, a filter or the
// signing program can wait for ever, and no terminal of ours can answer it.
struct RemoteLimits {
    std::chrono::milliseconds remote{std::chrono::minutes(5)};  // fetch, pull, push, ls-remote
    std::chrono::milliseconds clone{std::chrono::minutes(30)};  // a first clone can be large
    std::chrono::milliseconds local{std::chrono::minutes(2)};   // every other run
    int low_speed_limit = 1000;                                 // bytes per second ...
    std::chrono::seconds low_speed_time{60};                    // ... below which for this long an HTTP transfer aborts
};

RemoteLimits remote_limits();
// Replaces the limits for every later run (start-up, or a test that cannot wait minutes).
void set_remote_limits(const RemoteLimits& limits);

// A request for `git args...` in `folder` with GIT_TERMINAL_PROMPT=0, the
// low-speed abort (as per-run configuration in the environment, after any the
// caller's environment already carries) and the ceiling for its subcommand.
ProcessRequest git_request(std::optional<std::string> folder, std::vector<std::string> args);

// The same request for another program that runs git for us (gh).
ProcessRequest git_wrapper_request(std::string program, std::vector<std::string> args, std::chrono::milliseconds ceiling);

// The sentence that ends a timed-out run's failure text, e.g.
// "git pull timed out after 5 minutes and was stopped." for a remote run, or
// "git commit did not finish within 2 minutes and was stopped; a hook or the
// signing program may be waiting." for a local one.
std::string timed_out_text(const std::vector<std::string>& args, std::chrono::milliseconds ceiling);
