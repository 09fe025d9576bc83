#pragma once
// Runs the product's command-line script under Node.js.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"

// The script's limits, in one place. A teammate's trigger pattern can keep it
// busy for ever, and what it prints is held in memory.
struct ScriptLimits {
    std::chrono::milliseconds time{std::chrono::seconds(60)};
    size_t output = 16 * 1024 * 1024;  // bytes kept of each stream
};

ScriptLimits script_limits();
// Replaces the limits for every later run (a test that cannot wait a minute).
void set_script_limits(const ScriptLimits& limits);

// Runs <node> <script> args... in our working folder and environment, looking
// both programs up again on every call. The script is QUENBY_REWRITE_CLI, else
// the one beside the executable (in the bundle or the installed data folder);
// never one in the working folder, which anybody may have filled. Success
// with stdout (stderr dropped), or failure with stdout then stderr, the
// operating system's text when the child could not start, or a sentence when
// no script was found. A run past a limit is ended with everything it started
// and fails with "the script did not finish within 60 s" or "the script
// printed more than 16 MiB".
Outcome run_cli(const std::vector<std::string>& args);

// The failure text when no Node.js could be started, in the words of the
// commit cycle, whose evaluation it ends.
inline constexpr const char* kNodeNotFound = "Node.js was not found, so triggers were not evaluated.";
