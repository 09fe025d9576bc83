// Cost of one run_git of "git --version" against a bare posix_spawnp + waitpid
// of the same command line, interleaved in one run; then again with 200 MB of
// touched heap in this process, where a fork-based spawn pays for page tables.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/build_constants.h"
#include "git/git_author.h"
#include "git/git_runner.h"

// Times run_git and a hand-written spawn in pairs and prints the ratio of their medians. main runs
// the same comparison twice on one folder, before and after it fills a large heap block, so the
// two printed rows show what the memory held by this process adds. Each contender is a callable
// that reports success, and a failed run ends the program at once, so its time never enters a
// median.
extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

// The same work run_git promises: stdin from /dev/null, both streams piped
// and read to the end, the folder as working folder.
bool spawn_git_version(const std::string& folder) {
    std::vector<std::string> words = {"git", "-c", std::string("user.name=") + kProductName, "-c",
                                      std::string("user.email=") + kPlaceholderEmail, "--version"};
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must therefore stay unchanged until the
    // spawn has returned.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of git; the copies that dup2 puts on 1 and 2
    // do not carry the flag and survive the exec.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid;
    int rc = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process still holds a write end, read never reports the end of the stream and the
    // loop below would wait forever.
    close(out[1]);
    close(err[1]);
    std::string text[2];
    // Both streams are polled together: reading one to its end first could hang if git filled the
    // other pipe and blocked.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    char buffer[65536];
    while (rc == 0 && open_fds > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe with nothing left may report POLLHUP without POLLIN; the read then
            // returns 0 and the stream is retired. poll skips entries whose fd is -1.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                text[i].append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !text[0].empty();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // An even count takes the mean of the two middle values: 1, 2, 4, 9 gives 3. The list must not
    // be empty, which main ensures by refusing fewer than one round.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <class F>
double micros(F&& f) {
    auto start = Clock::now();
    if (!f()) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void measure(const char* label, const std::string& folder, int rounds) {
    std::vector<double> ours, bare;
    auto run_ours = [&] { return run_git(folder, {"--version"}).ok; };
    auto run_bare = [&] { return spawn_git_version(folder); };
    for (int i = 0; i < 10; ++i) micros(run_ours), micros(run_bare);  // warm caches
    for (int i = 0; i < rounds; ++i) {
        // Alternate which goes first so neither always follows the other.
        if (i % 2) {
            ours.push_back(micros(run_ours));
            bare.push_back(micros(run_bare));
        } else {
            bare.push_back(micros(run_bare));
            ours.push_back(micros(run_ours));
        }
    }
    double m_ours = median(ours), m_bare = median(bare);
    std::printf("%-22s run_git %8.1f us   posix_spawnp %8.1f us   ratio %.3f (goal <= 1.08)\n", label, m_ours,
                m_bare, m_ours / m_bare);
}
}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [ROUNDS >= 1]\n", argv[0]);
        return 2;
    }
    char folder_buffer[4096];
    std::string folder = getcwd(folder_buffer, sizeof folder_buffer) ? folder_buffer : "/";
    set_git_author("", "");
    std::printf("git --version, %d interleaved rounds, medians\n", rounds);
    measure("plain process", folder, rounds);

    constexpr size_t kHeap = 200u << 20;
    auto* heap = static_cast<volatile char*>(std::malloc(kHeap));
    if (!heap) {
        std::fprintf(stderr, "cannot allocate the 200 MB heap\n");
        return 1;
    }
    // One write per 4096 bytes makes the system back the block with real pages, 51,200 writes for
    // 200 MB; volatile keeps the compiler from dropping them.
    for (size_t i = 0; i < kHeap; i += 4096) heap[i] = static_cast<char>(i);
    measure("with 200 MB heap", folder, rounds);
    std::free(const_cast<char*>(heap));
    return 0;
}
