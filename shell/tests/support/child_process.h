#pragma once
// A program started for a test and stopped by its PID: no shell, its output
// to a file, optionally one extra pipe on fd 3 that the program writes to.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    struct Options {
        std::vector<std::string> argv;  // argv[0] looked up on PATH
        std::string log_file;           // stdout and stderr; /dev/null when empty
        std::vector<std::pair<std::string, std::string>> extra_env;
        bool pipe_on_fd3 = false;
    };
    explicit ChildProcess(const Options& options);
    ~ChildProcess();  // stops it when still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    // Text written on fd 3 up to the first newline (or EOF / timeout).
    std::string read_fd3_line(std::chrono::milliseconds timeout);
    // The exit code (128 + signal when killed), or nothing after `timeout`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL after a grace period; reaps the process.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

private:
    pid_t pid_ = -1;
    int fd3_read_ = -1;
    std::optional<int> exit_code_;
};
