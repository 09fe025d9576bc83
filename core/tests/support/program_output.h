#pragma once
// A program run to its end for a test: its exit code and what it printed.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ProgramOutput {
    std::optional<int> exit_code;  // nothing when it crashed or was still running at the limit
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` in the test's environment changed by
// `environment` (a variable without a value is removed). A program still
// running after `limit` is killed.
ProgramOutput run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::optional<std::string>>>& environment,
                         std::chrono::milliseconds limit = std::chrono::seconds(20));
