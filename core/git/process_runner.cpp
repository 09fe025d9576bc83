#include "git/process_runner.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/paths.h"
#include "base/text_util.h"

extern char** environ;

const char* const kStoppingStartError = "Not started: the engine is stopping.";

namespace {
using namespace std::chrono_literals;

constexpr auto kGraceAfterTerm = 2000ms;

// The children that run now, by process id, with the folder each runs in.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<pid_t, std::string> running;
    bool stopping = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string comparable_folder(const std::string& folder) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, error);
    return error ? folder : canonical.string();
}

// An anonymous file: the child's stream lives as long as someone holds it,
// whoever dies first.
int anonymous_file(const char* name) { return static_cast<int>(::memfd_create(name, MFD_CLOEXEC)); }

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return ::lseek(fd, 0, SEEK_SET) == 0;
}

std::string read_all(int fd) {
    std::string bytes;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
    return bytes;
}

// Our environment's entries, less those the request replaces, then the
// request's own; the entries stay ours, only the added ones live in `added`.
std::vector<char*> child_environment(const ProcessRequest& request, std::vector<std::string>& added) {
    for (const auto& [key, value] : request.extra_env) added.push_back(key + "=" + value);
    std::vector<char*> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        bool replaced = false;
        for (size_t i = 0; i < added.size() && !replaced; ++i) {
            size_t key_length = request.extra_env[i].first.size() + 1;
            replaced = text.substr(0, key_length) == std::string_view(added[i]).substr(0, key_length);
        }
        if (!replaced) env.push_back(*entry);
    }
    for (auto& entry : added) env.push_back(entry.data());
    env.push_back(nullptr);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (auto& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Waits for the child's end for at most `limit` (absent: for ever); true when it ended.
bool wait_for_exit(pid_t pid, int pidfd, std::optional<std::chrono::milliseconds> limit) {
    if (!limit) return true;  // waitpid below blocks
    auto deadline = std::chrono::steady_clock::now() + *limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return false;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return true;  // cannot wait with a limit: fall back to blocking
        } else {
            // No process descriptor (an old kernel): look again now and then.
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return true;
            ::usleep(20000);
        }
    }
}

// Ends the child's whole session: politely first, so git can remove its locks.
void end_child(pid_t pid, int pidfd) {
    ::kill(-pid, SIGTERM);
    if (!wait_for_exit(pid, pidfd, kGraceAfterTerm)) ::kill(-pid, SIGKILL);
    // The leader is not reaped yet, so its group id still names only its own.
    ::kill(-pid, SIGKILL);
}
}  // namespace

ProcessResult run_process(const ProcessRequest& request) {
    ProcessResult result;
    if (request.working_folder && request.working_folder->empty()) {
        result.start_error = std::strerror(ENOENT);
        return result;
    }
    Fd out(anonymous_file("child-stdout"));
    Fd err(anonymous_file("child-stderr"));
    Fd in(request.stdin_data ? anonymous_file("child-stdin") : ::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (out.fd < 0 || err.fd < 0 || in.fd < 0 || (request.stdin_data && !write_all(in.fd, *request.stdin_data))) {
        result.start_error = std::strerror(errno ? errno : EIO);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fd, STDERR_FILENO);
    if (request.working_folder) posix_spawn_file_actions_addchdir_np(&actions, request.working_folder->c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_texts{request.program};
    argv_texts.insert(argv_texts.end(), request.args.begin(), request.args.end());
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<std::string> added_env;
    std::vector<char*> envp = child_environment(request, added_env);

    const std::string running_in = request.working_folder ? comparable_folder(*request.working_folder) : std::string();
    pid_t pid = -1;
    int spawned = 0;
    Registry& r = registry();
    {
        // Under the lock, so a shutdown that waits for the running children
        // never misses one that was starting.
        std::lock_guard lock(r.mutex);
        if (r.stopping) {
            spawned = -1;
        } else {
            spawned = ::posix_spawnp(&pid, request.program.c_str(), &actions, &attributes, argv.data(), envp.data());
            if (spawned == 0) r.running[pid] = running_in;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        result.start_error = spawned < 0 ? kStoppingStartError : std::strerror(spawned);
        return result;
    }
    result.started = true;

    Fd pidfd(request.time_limit ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1);
    if (!wait_for_exit(pid, pidfd.fd, request.time_limit)) {
        result.timed_out = true;
        end_child(pid, pidfd.fd);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(r.mutex);
        r.running.erase(pid);
    }
    r.changed.notify_all();

    result.out = read_all(out.fd);
    result.err = read_all(err.fd);
    result.exited_normally = WIFEXITED(status) && !result.timed_out;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string combined_output(const ProcessResult& result) {
    return utf8_lossy(result.out) + utf8_lossy(result.err);
}

void stop_starting_processes() {
    std::lock_guard lock(registry().mutex);
    registry().stopping = true;
}

bool wait_for_running_processes(std::chrono::milliseconds bound) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    return r.changed.wait_for(lock, bound, [&] { return r.running.empty(); });
}

bool process_running_under(const std::string& folder) {
    std::string wanted = comparable_folder(folder);
    std::lock_guard lock(registry().mutex);
    for (const auto& [pid, running_in] : registry().running)
        if (!running_in.empty() && path_lies_under(running_in, wanted)) return true;
    return false;
}
