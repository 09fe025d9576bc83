#pragma once
// Runs the product's command-line script under Node.js.

#include <string>
#include <vector>

#include "result.h"

// Success with stdout (stderr dropped), or failure with stdout then stderr, or
// the operating system's text when the child could not start.
Outcome run_cli(const std::vector<std::string>& args);
