#include "git/process_runner.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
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
using Clock = std::chrono::steady_clock;

constexpr auto kGraceAfterTerm = 2000ms;
// How often a child with an output limit has its output measured.
constexpr auto kOutputCheck = 20ms;
// Room past an output limit: a write that crosses the limit still moves the
// child's offset past it (the kernel writes page by page), so it is seen.
constexpr size_t kOutputOverrun = 64 * 1024;

struct Running {
    std::string folder;  // where it runs, comparable form; "" when ours
    int pidfd = -1;      // open while the entry exists
    std::optional<Clock::time_point> deadline;
};

// The children that run now, by process id.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<pid_t, Running> running;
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

// The same with a fixed size the child cannot grow: what it writes past the
// end fails, so it never holds more than `limit` and the overrun.
int bounded_anonymous_file(const char* name, size_t limit) {
    int fd = static_cast<int>(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd < 0) return fd;
    if (::ftruncate(fd, static_cast<off_t>(limit + kOutputOverrun)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Bytes the child wrote to a bounded file: the offset it shares with us.
size_t written(int fd) {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<size_t>(at);
}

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

std::string read_all(int fd, size_t at_most = SIZE_MAX) {
    std::string bytes;
    char buffer[65536];
    off_t offset = 0;
    while (bytes.size() < at_most) {
        ssize_t n = ::pread(fd, buffer, std::min(sizeof buffer, at_most - bytes.size()), offset);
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

// True when the child ended within `wait`.
bool ended_within(pid_t pid, int pidfd, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60000)));
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return true;  // cannot wait with a limit: fall back to blocking
        } else {
            // No process descriptor (an old kernel): look again now and then.
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return true;
            if (left > 0ms) ::usleep(static_cast<useconds_t>(std::min<std::int64_t>(left.count(), 20) * 1000));
        }
        if (left <= 0ms) return false;
    }
}

enum class Ending { Exited, TimeLimit, OutputLimit };

// Waits for the child's end until `deadline` (absent: for ever), measuring
// its output now and then when `over_limit` is given.
Ending wait_for_end(pid_t pid, int pidfd, std::optional<Clock::time_point> deadline,
                    const std::function<bool()>& over_limit) {
    if (!deadline && !over_limit) return Ending::Exited;  // waitpid blocks
    for (;;) {
        std::chrono::milliseconds slice = over_limit ? std::chrono::milliseconds(kOutputCheck) : 60000ms;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left <= 0ms) return Ending::TimeLimit;
            slice = std::min(slice, left);
        }
        if (ended_within(pid, pidfd, slice)) return Ending::Exited;
        if (over_limit && over_limit()) return Ending::OutputLimit;
    }
}

// Ends the child's whole session: politely first, so git can remove its locks.
void end_child(pid_t pid, int pidfd) {
    ::kill(-pid, SIGTERM);
    if (!ended_within(pid, pidfd, kGraceAfterTerm)) ::kill(-pid, SIGKILL);
    // The leader is not reaped yet, so its group id still names only its own.
    ::kill(-pid, SIGKILL);
}

timespec monotonic_time(Clock::time_point at) {
    // The steady clock is CLOCK_MONOTONIC here.
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    return timespec{static_cast<time_t>(since / 1000000000), static_cast<long>(since % 1000000000)};
}

// Closes every descriptor from `first` up to `last`, both included.
void close_descriptors(int first, int last) {
    if (first > last) return;
    if (::syscall(SYS_close_range, first, last, 0) == 0) return;
    for (int fd = first; fd <= last; ++fd) ::close(fd);
}
}  // namespace

ProcessResult run_process(const ProcessRequest& request) {
    ProcessResult result;
    if (request.working_folder && request.working_folder->empty()) {
        result.start_error = std::strerror(ENOENT);
        return result;
    }
    const std::optional<size_t> limit = request.output_limit;
    Fd out(limit ? bounded_anonymous_file("child-stdout", *limit) : anonymous_file("child-stdout"));
    Fd err(limit ? bounded_anonymous_file("child-stderr", *limit) : anonymous_file("child-stderr"));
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
    // Whatever we hold open without close-on-exec (a library's socket, the
    // display, web storage) stays ours: a hook or a signer that outlives the
    // run would otherwise keep it open, and a peer waits on it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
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
    int pidfd_number = -1;
    std::optional<Clock::time_point> deadline;
    Registry& r = registry();
    {
        // Under the lock, so a shutdown that waits for the running children
        // never misses one that was starting, and the keeper it may leave
        // finds each descriptor open.
        std::lock_guard lock(r.mutex);
        if (r.stopping) {
            spawned = -1;
        } else {
            spawned = ::posix_spawnp(&pid, request.program.c_str(), &actions, &attributes, argv.data(), envp.data());
            if (spawned == 0) {
                pidfd_number = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // close-on-exec
                if (request.time_limit) deadline = Clock::now() + *request.time_limit;
                r.running[pid] = Running{running_in, pidfd_number, deadline};
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        result.start_error = spawned < 0 ? kStoppingStartError : std::strerror(spawned);
        return result;
    }
    result.started = true;

    Fd pidfd(pidfd_number);
    std::function<bool()> over_limit;
    if (limit) over_limit = [&] { return written(out.fd) > *limit || written(err.fd) > *limit; };
    Ending ending = wait_for_end(pid, pidfd.fd, deadline, over_limit);
    if (ending != Ending::Exited) end_child(pid, pidfd.fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(r.mutex);
        r.running.erase(pid);
    }
    r.changed.notify_all();

    if (limit) {
        result.output_exceeded = written(out.fd) > *limit || written(err.fd) > *limit;
        result.out = read_all(out.fd, std::min(written(out.fd), *limit));
        result.err = read_all(err.fd, std::min(written(err.fd), *limit));
    } else {
        result.out = read_all(out.fd);
        result.err = read_all(err.fd);
    }
    result.timed_out = ending == Ending::TimeLimit;
    result.exited_normally = WIFEXITED(status) && ending == Ending::Exited;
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
    for (const auto& [pid, run] : registry().running)
        if (!run.folder.empty() && path_lies_under(run.folder, wanted)) return true;
    return false;
}

void leave_time_limit_keeper() {
    struct Signal {
        timespec at;
        pid_t group;
        int pidfd;
        int signal;
    };
    std::vector<Signal> plan;
    std::vector<int> kept;
    Registry& r = registry();
    // Held across the fork: no entry's descriptor closes in between.
    std::lock_guard lock(r.mutex);
    for (const auto& [pid, run] : r.running) {
        if (!run.deadline || run.pidfd < 0) continue;
        plan.push_back({monotonic_time(*run.deadline), pid, run.pidfd, SIGTERM});
        plan.push_back({monotonic_time(*run.deadline + kGraceAfterTerm), pid, run.pidfd, SIGKILL});
        kept.push_back(run.pidfd);
    }
    if (plan.empty()) return;
    std::sort(plan.begin(), plan.end(), [](const Signal& a, const Signal& b) {
        return a.at.tv_sec != b.at.tv_sec ? a.at.tv_sec < b.at.tv_sec : a.at.tv_nsec < b.at.tv_nsec;
    });
    std::sort(kept.begin(), kept.end());
    rlimit files{};
    const int last_fd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                            ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 1
                            : 65535;

    if (::fork() != 0) return;
    // The keeper: one thread in a copy of our memory, so nothing but plain
    // system calls from here on. Its own session, so a signal to our group
    // does not end it, but a signal to itself does; nothing of ours held open
    // but the process descriptors.
    ::setsid();
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &fallback, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir("/") != 0) _exit(1);
    int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    int next = 3;
    for (int fd : kept) {
        close_descriptors(next, fd - 1);
        next = fd + 1;
    }
    close_descriptors(next, last_fd);
    for (const Signal& s : plan) {
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &s.at, nullptr) == EINTR) {
        }
        // The group id is only the run's while its first process is not reaped.
        if (::syscall(SYS_pidfd_send_signal, s.pidfd, 0, nullptr, 0) == 0) ::kill(-s.group, s.signal);
    }
    _exit(0);
}
