#pragma once
// The running tray program: the panel window with its page, the show/hide
// rules, the tray, the desktop services and the engine's state, made once at
// start-up from the application context.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app_context.h"
#include "base/result.h"
#include "bridge/command_thread.h"
#include "bridge/page_events.h"
#include "bridge/service_registry.h"
#include "bridge/shell_operations.h"
#include "desktop/desktop_notifier.h"
#include "panel/panel_view.h"
#include "panel/panel_widget.h"
#include "panel/status_panel.h"
#include "program/tray_app_handle.h"
#include "state/app_state.h"
#include "sync/sync_worker.h"
#include "tray/tray_status_view.h"

class QSystemTrayIcon;
class QWebEngineProfile;

class TrayProgram : public ShellOperations {
public:
    // `arguments` is the command line (for the launch's deep links);
    // `program_path` the absolute path of the running program.
    TrayProgram(const AppContext& context, std::vector<std::string> arguments, std::string program_path,
                const std::atomic<bool>& held);
    ~TrayProgram() override;

    // The start-up hook, up to the tray icon shown; on failure the text for
    // "Failed to setup app".
    Outcome setup_app();
    // After the icon: the panel's page on its profile (the web engine starts
    // here), then the window shown at its configured size.
    void open_panel();
    // After the page has started loading: the deep-link handler and, when the
    // preference asks, launch at login (desktop entry writes).
    void register_with_desktop();

    PanelWidget& window() { return *window_; }
    StatusPanel& panel() { return panel_; }
    const PanelView& view() const { return view_; }
    AppState* state() { return state_.get(); }

    void open_folder(AppState& state, const std::string& id) override;
    void open_website() override;
    Outcome begin_desktop_auth(AppHandle& app) override;

    // Stops the command thread and the worker (a git run in progress gets a
    // bounded wait), then ends the event loop with exit code 0.
    void quit();

    // A later launch of the program: its deep links (of our schemes) go to
    // the page as deep-link://new-url, and the panel comes forward.
    void on_later_launch(const std::vector<std::string>& arguments);

private:
    void on_menu(const std::string& id);
    void open_external_link(const QUrl& url);

    const AppContext& context_;
    std::vector<std::string> schemes_;
    std::string program_path_;
    std::optional<std::vector<std::string>> launch_links_;
    QObject owner_;  // parent of the tray icon and the profile
    PageEvents events_;
    QSystemTrayIcon* tray_icon_ = nullptr;
    TrayStatusView tray_status_;
    DesktopNotifier notifier_;
    std::shared_ptr<TrayAppHandle> app_;
    ServiceRegistry services_;
    std::unique_ptr<PanelWidget> window_;
    StatusPanel panel_;
    QWebEngineProfile* profile_ = nullptr;
    PanelView view_;
    // Never freed: a worker that outlives its bounded stop still reads it.
    std::unique_ptr<AppState> state_;
    std::unique_ptr<SyncWorkerThread> worker_;
    std::unique_ptr<CommandThread> commands_;  // the page's long commands
};
