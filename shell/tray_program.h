#pragma once
// The running tray program: the panel window, its show/hide rules, the tray,
// the desktop services and the engine's state, made once at start-up.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "base/result.h"
#include "desktop_app_handle.h"
#include "desktop_notifier.h"
#include "panel_widget.h"
#include "state/app_state.h"
#include "status_panel.h"

class QSystemTrayIcon;

struct TrayProgramSettings {
    std::string identifier;          // names the configuration folder and the autostart entry
    std::string web_app_url;
    std::vector<std::string> deep_link_schemes;
    std::vector<std::string> arguments;  // the command line, for the launch's deep links
    std::string program_path;        // absolute, for the autostart and handler entries
};

class TrayProgram {
public:
    // `held` is the page's hold flag; `emit_to_windows` delivers an event to
    // every window's page.
    TrayProgram(TrayProgramSettings settings, const std::atomic<bool>& held,
                std::function<void(const std::string&, const nlohmann::json&)> emit_to_windows);
    ~TrayProgram();

    // The start-up hook; on failure the text for "Failed to setup app".
    Outcome setup_app();

    PanelWidget& window() { return *window_; }
    StatusPanel& panel() { return panel_; }
    DesktopAppHandle& app_handle() { return *app_; }
    std::shared_ptr<DesktopAppHandle> shared_app_handle() { return app_; }
    // Registered by setup_app; null before.
    AppState* state() { return state_.get(); }
    QSystemTrayIcon* tray_icon() { return tray_icon_; }
    // The launch's deep links (get_current), nothing when there were none.
    const std::optional<std::vector<std::string>>& launch_deep_links() const { return launch_links_; }

    // The shell's own operations behind commands.
    void open_folder(AppState& state, const std::string& id);
    void open_website();
    Outcome begin_desktop_auth();

    // Asks the event loop to end with exit code 0 once the worker stopped.
    void quit();

private:
    void on_menu(const std::string& id);

    TrayProgramSettings settings_;
    QObject owner_;  // parent of the tray icon
    std::unique_ptr<PanelWidget> window_;
    StatusPanel panel_;
    DesktopNotifier notifier_;
    std::shared_ptr<DesktopAppHandle> app_;
    // Never freed: the worker thread keeps a reference until the process ends.
    std::unique_ptr<AppState> state_;
    QSystemTrayIcon* tray_icon_ = nullptr;
    std::optional<std::vector<std::string>> launch_links_;
};
