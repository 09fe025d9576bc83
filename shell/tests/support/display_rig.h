#pragma once
// The desktop test rig: a private session bus around the test process and a
// private X server for the web view, both from Debian's packages and stopped
// with the process.

#include <string>

#include <sys/types.h>

// Replaces the process with `dbus-run-session -- <same program and arguments>`
// unless it already runs on the rig's own bus. Call first thing in main.
void run_under_private_session_bus(int argc, char** argv);

// An Xvfb on a free display (-displayfd), stopped by its pid on destruction.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool started() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};
