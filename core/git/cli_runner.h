#pragma once
// Runs the product's command-line script under Node.js.

#include <string>
#include <vector>

#include "base/result.h"

// Runs <node> <script> args... in our working folder and environment, looking
// both programs up again on every call (QUENBY_NODE, QUENBY_REWRITE_CLI, the
// script beside the executable in the bundle or in the installed data folder,
// shared/dist/cli.js). Success with stdout (stderr dropped), or failure with
// stdout then stderr, or the operating system's text when the child could not
// start. Blocks with no time limit.
Outcome run_cli(const std::vector<std::string>& args);
