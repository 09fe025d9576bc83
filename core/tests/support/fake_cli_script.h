#pragma once
// A Node.js script of the test's own, put where run_cli looks first
// (QUENBY_REWRITE_CLI) for the lifetime of this object.

#include <memory>
#include <string>
#include <vector>

#include "scoped_env.h"

// How the script ends: as told, never (it also starts a `sleep` of its own,
// whose id it writes to child_pid_file()), or never while printing without end.
enum class FakeCliEnding { Exit, Hang, PrintForever };

struct FakeCliBehaviour {
    std::string stdout_text = "{\"fired\":[]}\n";
    int exit_code = 0;
    std::string stderr_text;
    // Write both files under <root>/.quenby as the real script does.
    bool write_quenby_files = true;
    FakeCliEnding ending = FakeCliEnding::Exit;
};

class FakeCliScript {
public:
    using Behaviour = FakeCliBehaviour;

    // `folder`: where the script and its call log live.
    explicit FakeCliScript(const std::string& folder, const Behaviour& behaviour = {});
    FakeCliScript(const FakeCliScript&) = delete;
    FakeCliScript& operator=(const FakeCliScript&) = delete;

    // Arguments of every call so far (after the script's own path), in order.
    std::vector<std::vector<std::string>> calls() const;
    // Where a hanging script writes the id of the process it started.
    std::string child_pid_file() const { return child_pid_file_; }

private:
    std::string log_;
    std::string child_pid_file_;
    std::unique_ptr<ScopedEnv> variable_;
};
