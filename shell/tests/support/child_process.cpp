/*
 * Runs a program for a test with fork and exec and follows it by its PID. The constructor prepares
 * arguments, environment and pipe, the test may then read a line from fd 3, and wait_for_exit
 * collects the exit code once and remembers it. stop and the destructor build on that remembered
 * code, so a process that has been reaped is not signalled again.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const Options& options) {
    int fd3[2] = {-1, -1};
    // On failure pid_ stays -1, so started() is false and the other methods do nothing.
    if (options.pipe_on_fd3 && ::pipe2(fd3, O_CLOEXEC) != 0) return;
    // Everything the child needs is built before the fork: after it, only
    // async-signal-safe calls are allowed in a process with threads.
    std::vector<std::string> env_strings;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        // The "=" is part of the comparison, so replacing PATH does not drop a variable such as
        // PATHEXT.
        for (const auto& [name, value] : options.extra_env) replaced |= text.starts_with(name + "=");
        if (!replaced) env_strings.push_back(text);
    }
    for (const auto& [name, value] : options.extra_env) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers refer to the strings in env_strings, which must not grow or change from here
    // until the exec.
    for (auto& entry : env_strings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = options.argv;
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const char* log = options.log_file.empty() ? "/dev/null" : options.log_file.c_str();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Its own process group, so a stop also reaches what it started.
        ::setpgid(0, 0);
        int out = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (options.pipe_on_fd3) ::dup2(fd3[1], 3);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent gives up its copy of the write end; otherwise reading would never meet the end of
    // the pipe after the child exits.
    if (options.pipe_on_fd3) {
        ::close(fd3[1]);
        fd3_read_ = fd3[0];
    }
}

ChildProcess::~ChildProcess() {
    stop();
    if (fd3_read_ >= 0) ::close(fd3_read_);
}

std::string ChildProcess::read_fd3_line(std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fd3_read_ >= 0) {
        // Computed anew for each byte, so the timeout covers the whole line and not each byte.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd3_read_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char c;
        // Reads single bytes so that nothing behind the newline is taken; a second call continues
        // with the next line.
        if (::read(fd3_read_, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    // A reaped child cannot be waited for twice, so later calls answer from the stored code.
    if (exit_code_ || pid_ <= 0) return exit_code_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // A program ended by SIGKILL, signal 9, gives 128 + 9 = 137, as in a shell.
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exit_code_;
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        // Checked after waitpid, so even a timeout of 0 looks at the process once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Each signal goes to the group and to the process itself, since the group does not exist until
// the child has run setpgid. The final wait reaps the killed process, so no zombie stays behind.
void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0 || exit_code_) return;
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    if (!wait_for_exit(grace)) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        wait_for_exit(std::chrono::milliseconds(5000));
    }
}
