/*
 * Holds the tray program's parts together and connects them by callbacks. Window events go to the
 * panel's rules, menu ids to on_menu_event, and a sign-in code to the pages as an event. The
 * callbacks capture this, so the object has to outlive them.
 */
#include "tray_program.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include "desktop_auth_listener.h"
#include "deep_link_service.h"
#include "gui_thread.h"
#include "open_with_shell.h"
#include "tray_actions.h"
#include "tray_icon.h"

// The panel and the notifier take functions instead of pointers, so each call reads the current
// window or tray icon; no icon exists yet while the constructor runs.
TrayProgram::TrayProgram(TrayProgramSettings settings, const std::atomic<bool>& held,
                         std::function<void(const std::string&, const nlohmann::json&)> emit_to_windows)
    : settings_(std::move(settings)),
      window_(std::make_unique<PanelWidget>()),
      panel_([this]() -> PanelWindow* { return window_.get(); }, held),
      notifier_([this] { return tray_icon_; }),
      app_(std::make_shared<DesktopAppHandle>(std::move(emit_to_windows), notifier_, settings_.identifier,
                                              settings_.program_path)) {
    window_->on_close_request([this] { panel_.on_close_requested(*window_); });
    window_->on_focus_lost([this] { panel_.hide_panel_on_blur(*window_); });
    launch_links_ = deep_links_from_arguments(settings_.arguments, settings_.deep_link_schemes);
}

TrayProgram::~TrayProgram() {
    // The worker may still read the state while the process ends.
    (void)state_.release();
}

void TrayProgram::on_menu(const std::string& id) {
    // The context holds references, so state_ must be set before a menu choice arrives.
    TrayActionContext context{panel_, *state_, *app_, settings_.web_app_url, [this] { quit(); }};
    on_menu_event(context, id);
}

void TrayProgram::open_folder(AppState& state, const std::string& id) {
    auto config = state.config.lock();
    for (const Project& project : config->projects) {
        if (project.id == id) {
            open_with_shell(project.folder);
            break;
        }
    }
}

void TrayProgram::open_website() { open_with_shell(settings_.web_app_url); }

Outcome TrayProgram::begin_desktop_auth() {
    // The leading :: picks the free function; without it the name would mean this method.
    auto callback = ::begin_desktop_auth([this](const std::string& code) {
        // The inner lambda copies the code, because the reference may end before the GUI thread
        // gets to it.
        run_on_gui_thread([this, code] {
            app_->emit_event("desktop-auth-code", code);
            panel_.show_status_panel(std::nullopt);
        });
    });
    if (!callback.ok()) return Outcome::failure(callback.error);
    return Outcome::success(*callback.value);
}

void TrayProgram::quit() { QCoreApplication::exit(0); }
