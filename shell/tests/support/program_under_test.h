#pragma once
// The real tray program started inside a ShellFixture, with the windows it
// shows found through xdotool.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "shell_fixture.h"

struct XWindow {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

class ProgramUnderTest {
public:
    // With `page_probe`, the page's web engine listens for the DevTools
    // protocol on a free local port, for eval_in_page.
    ProgramUnderTest(const ShellFixture& desktop, std::vector<std::string> arguments = {},
                     std::vector<std::pair<std::string, std::string>> extra_env = {}, bool page_probe = false);

    // The program started as the desktop starts it for a link: `xdg-open <url>`,
    // which finds the registered handler and waits for it.
    static std::unique_ptr<ProgramUnderTest> opened_for_link(const ShellFixture& desktop, const std::string& url,
                                                             std::vector<std::pair<std::string, std::string>> extra_env = {});

    // The started process (xdg-open for opened_for_link).
    ChildProcess& process() { return *process_; }
    // The program's own process: the started one, or the opener's child.
    pid_t program_pid() const;
    std::string log() const;

    // The icon's window in the tray host, once it is there.
    std::optional<XWindow> wait_for_tray_icon(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Whether `window` is the panel (told by its window role, whatever its size).
    bool is_panel(const XWindow& window) const;
    // The panel's window while it is mapped (shown); nothing while it is hidden.
    std::optional<XWindow> visible_panel() const;
    bool wait_for_panel(bool visible, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The JSON value of an async expression in the panel's page; nothing on failure.
    std::optional<std::string> eval_in_page(const std::string& expression) const;

    // Every mapped window of the program (icon, panel, balloons, menus).
    std::vector<XWindow> visible_windows() const { return windows(true); }

    // Clicks the icon's centre with a button (1 left, 3 right), or only
    // presses or releases it there.
    void click_icon(int button);
    void press_icon(int button);
    void release_icon(int button);
    // Chooses the menu item at `index` (0 is the first item, the status line;
    // the separator after it is not counted, as the keyboard skips it) from a right click.
    void choose_menu_item(int index);

private:
    ProgramUnderTest(const ShellFixture& desktop, std::vector<std::string> argv,
                     std::vector<std::pair<std::string, std::string>> extra_env, bool page_probe, bool through_opener);
    std::vector<XWindow> windows(bool only_visible) const;
    const ShellFixture& desktop_;
    std::string log_file_;
    std::unique_ptr<ChildProcess> process_;
    std::optional<XWindow> icon_;
    mutable std::string panel_id_;
    void on_icon(const std::string& action, int button);
    int debugging_port_ = 0;
    bool through_opener_ = false;
};
