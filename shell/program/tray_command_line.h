#pragma once
// quenby-dade's command line, read before any Qt object exists: --help and
// --version, Qt's own options and the web engine's, and links as plain words.

#include <optional>

#include "app/command_line.h"

CommandLineRules tray_command_line_rules();

// The exit code when the command line asked for something other than a run.
std::optional<int> answer_tray_command_line(int argc, char** argv);
