#pragma once
// A private desktop for the tray program's tests: a session bus of its own
// (no activatable services), Xvfb on a free display, trayer as the tray host,
// a recording notification server, and HOME / XDG_* pinned to a temporary
// folder. The variables are set in this process too, so programs the test
// starts inherit them. Everything started is stopped, by PID, on destruction.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "scoped_env.h"

class ShellFixture {
public:
    // The screen (its height an option), and the tray host's bar. Without a
    // window manager nobody publishes a work area: it is the whole screen,
    // bar included.
    static constexpr int kScreenWidth = 1280, kScreenHeight = 900, kBarHeight = 24;

    struct Options {
        bool tray_host = true;
        bool notification_server = true;
        int screen_height = kScreenHeight;
        // The tray host's bar: "top" or "bottom", and its colour (trayer's tint), if any.
        std::string tray_edge = "top";
        std::string tray_tint;
    };
    ShellFixture() : ShellFixture(Options{}) {}
    explicit ShellFixture(Options options);
    ~ShellFixture();
    ShellFixture(const ShellFixture&) = delete;
    ShellFixture& operator=(const ShellFixture&) = delete;

    // Empty when everything started; else what failed.
    const std::string& failure() const { return failure_; }
    const std::string& home() const { return home_; }
    std::string path(const std::string& relative) const { return home_ + "/" + relative; }
    const std::string& display() const { return display_; }
    const std::string& bus_address() const { return bus_address_; }

    // The Notify calls the recording server got, in order.
    std::vector<nlohmann::json> notifications() const;
    // Waits until at least `n` arrived.
    bool wait_for_notifications(std::size_t n, std::chrono::milliseconds timeout) const;

    // Runs a program from PATH with this desktop's environment to its end;
    // its standard output, or nothing when it failed.
    std::optional<std::string> run(const std::vector<std::string>& argv) const;

    // A PNG of the whole screen.
    bool screenshot(const std::string& png_path) const;

private:
    void start(const Options& options);
    std::string failure_;
    QTemporaryDir root_;
    std::string home_;
    std::string display_;
    std::string bus_address_;
    std::string notifications_file_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    // Stopped in reverse order of starting.
    std::vector<std::unique_ptr<ChildProcess>> started_;
};
