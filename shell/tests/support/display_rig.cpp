/*
 * Gives a test process its own session bus and its own X server. The bus is obtained by replacing
 * the process through exec, so it must happen before anything else is set up. The X server is a
 * child process that picks a free display itself and reports the number through a pipe.
 */
#include "display_rig.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr const char* kBusMarker = "QUENBY_TEST_PRIVATE_BUS";
}

void run_under_private_session_bus(int argc, char** argv) {
    // The marker survives the exec in the environment, so the second run returns here instead of
    // starting yet another bus.
    if (std::getenv(kBusMarker)) return;
    setenv(kBusMarker, "1", 1);
    std::vector<char*> args;
    static char daemon_option[] = "--dbus-daemon=" QUENBY_QUIET_DBUS_DAEMON;
    args.push_back(const_cast<char*>("dbus-run-session"));
    args.push_back(daemon_option);
    args.push_back(const_cast<char*>("--"));
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    // Returns only on failure; on success the program begins again from main under the new bus.
    execvp("dbus-run-session", args.data());
    // Without the tool the tests still run, on whatever bus the caller has.
    std::fprintf(stderr, "display rig: dbus-run-session not started: %s\n", std::strerror(errno));
}

XvfbServer::XvfbServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // Stops the server even if the tests die without running the destructor; the setting
        // persists across the exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Only the write end crosses exec; Xvfb writes its display number there.
        fcntl(fds[1], F_SETFD, 0);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy closed, a server that fails to start ends the pipe, and the loop
    // below stops at once instead of waiting out its time.
    close(fds[1]);
    if (pid_ < 0) {
        error_ = std::strerror(errno);
        close(fds[0]);
        return;
    }
    std::string number;
    pollfd waiting{fds[0], POLLIN, 0};
    // The 20 seconds apply to each wait for a byte, so in practice to the start of the server.
    while (poll(&waiting, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    // Also reached when Xvfb is not installed: the child exits with 127 without writing a digit.
    if (number.empty()) {
        error_ = "Xvfb did not report a display";
        return;
    }
    // A reported "99" becomes ":99", the form DISPLAY needs; a non-empty value is also what makes
    // started() true.
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    // Without a child pid_ is -1, and kill(-1) would signal every process the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}
