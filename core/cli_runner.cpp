// STUB: replaced by the script runner.
#include "cli_runner.h"

Outcome run_cli(const std::vector<std::string>&) { return Outcome::failure("stub"); }
