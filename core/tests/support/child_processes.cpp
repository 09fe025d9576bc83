/*
 * Starts, finds, awaits and kills real processes for the tests. Processes are found again through
 * /proc, by the working folder each one has, so descendants that left the original group are still
 * seen. The waiting functions poll against a steady clock and check their condition before the
 * deadline, so even a zero limit gets one look.
 */
#include "child_processes.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/paths.h"

extern char** environ;

// File actions run in the order added: the output file is opened before the folder change, so a
// relative path is resolved from the caller's folder. Returns -1 when the start fails.
pid_t spawn_in_own_group(const std::vector<std::string>& argv, const std::string& folder,
                         const std::string& output_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means the child's own id becomes the group id; the flag below is needed for it to
    // take effect.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // The spawn call wants writable, null-terminated arrays, so the pointers refer to this copy,
    // which must outlive the call.
    std::vector<std::string> texts = argv;
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, pointers[0], &actions, &attributes, pointers.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Retries when a signal interrupts the wait. The result is the raw status, so exit code 1 reads as
// 256.
int wait_for_child(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::vector<pid_t> processes_running_under(const std::string& folder) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names in /proc are process ids.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code link_error;
        std::filesystem::path cwd = std::filesystem::read_symlink(entry.path() / "cwd", link_error);
        // A process that ended meanwhile, or whose link may not be read, is skipped.
        if (!link_error && path_lies_under(cwd.string(), folder)) found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

bool wait_until_none_runs_under(const std::string& folder, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!processes_running_under(folder).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

namespace {
bool has_ended(pid_t pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file) return true;
    char buffer[512];
    size_t n = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    std::string stat(buffer, n);
    // The command name sits in parentheses and may itself contain ')', so the last one counts. In
    // "42 (a) b) Z 1" the state follows two characters after it.
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}
}  // namespace

bool wait_until_gone(pid_t pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!has_ended(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void kill_everything_under(const std::string& folder) {
    for (pid_t pid : processes_running_under(folder)) {
        pid_t session = getsid(pid);
        // Signals the group led by the session's leader. The caller's own session is spared, as
        // that could kill the test run; getsid gives -1 if the process is already gone.
        if (session > 0 && session != getsid(0)) ::kill(-session, SIGKILL);
        ::kill(pid, SIGKILL);
    }
}

bool wait_for_file(const std::string& file, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::error_code error;
    // With an error code, exists() returns false instead of throwing, so polling goes on.
    while (!std::filesystem::exists(file, error)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
