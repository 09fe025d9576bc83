#pragma once
// Runs the product's command-line script under Node.js.

#include <string>
#include <vector>

#include "base/result.h"

// Runs <node> <script> args... in our working folder and environment, looking
// both programs up again on every call. The script is QUENBY_REWRITE_CLI, else
// the one beside the executable (in the bundle or the installed data folder);
// never one in the working folder, which anybody may have filled. Success
// with stdout (stderr dropped), or failure with stdout then stderr, the
// operating system's text when the child could not start, or a sentence when
// no script was found. Blocks with no time limit.
Outcome run_cli(const std::vector<std::string>& args);
