#pragma once
// quenby-dade-engine's command line: --help, --version, and nothing else.

#include <optional>

#include "app/command_line.h"

CommandLineRules engine_command_line_rules();

// The exit code when the command line asked for something other than a run.
std::optional<int> answer_engine_command_line(int argc, char** argv);
