#include "program/tray_program.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "assets/asset_scheme_handler.h"
#include "bridge/gui_thread.h"
#include "desktop/deep_link_service.h"
#include "desktop/open_with_shell.h"
#include "desktop/page_services.h"
#include "git/process_runner.h"
#include "panel/panel_page.h"
#include "panel/panel_profile.h"
#include "signin/desktop_auth_listener.h"
#include "tray/tray_actions.h"

namespace {
// How long Quit waits for the git run in progress; one still going afterwards
// finishes on its own.
constexpr std::chrono::seconds kQuitWait{10};

}  // namespace

TrayProgram::TrayProgram(const AppContext& context, std::vector<std::string> arguments, std::string program_path,
                         const std::atomic<bool>& held)
    : context_(context),
      schemes_(deep_link_schemes(context.plugin_config)),
      program_path_(std::move(program_path)),
      launch_links_(deep_links_from_arguments(arguments, schemes_)),
      notifier_([this] { return tray_icon_; }),
      app_(std::make_shared<TrayAppHandle>(events_, notifier_, context.identifier, program_path_,
                                           [this] { tray_status_.status_set(); })),
      window_(std::make_unique<PanelWidget>()),
      panel_([this]() -> PanelWindow* { return window_.get(); }, held) {
    const WindowConfig* config = context_.window(kPanelLabel);
    if (config) {
        window_->setWindowTitle(QString::fromStdString(config->title));
        window_->set_wanted_size(QSize(config->width, config->height));
    }
    window_->on_close_request([this] { panel_.on_close_requested(*window_); });
    window_->on_focus_lost([this] { panel_.hide_panel_on_blur(*window_); });

    add_page_services(services_, {[this]() -> QWidget* { return window_.get(); }, launch_links_, context_.identifier,
                                  program_path_, &notifier_});
}

void TrayProgram::open_panel() {
    profile_ = make_panel_profile(&owner_);
    install_asset_scheme(profile_, context_.assets, context_.content_security_policy);
    if (const WindowConfig* config = context_.window(kPanelLabel)) {
        BridgeHost host{&context_.access, app_.get(), [this] { return state_.get(); }, this, &services_, &events_,
                        [this] { return commands_.get(); }};
        view_ = create_panel_view(profile_, *config, host, window_.get());
        window_->set_content(view_.view);
        QObject::connect(view_.page, &PanelPage::externalLinkRequested, view_.page,
                         [this](const QUrl& url) { open_external_link(url); });
    }
    window_->show();
    window_->focus();
}

TrayProgram::~TrayProgram() {
    // All may still be in use by a thread past its bounded stop.
    (void)commands_.release();
    (void)worker_.release();
    (void)state_.release();
}

void TrayProgram::on_menu(const std::string& id) {
    TrayActionContext context{panel_, *state_, *app_, context_.web_app_url, [this] { quit(); }};
    on_menu_event(context, id);
}

void TrayProgram::open_external_link(const QUrl& url) {
    // Only web, mail and telephone addresses leave the panel for the browser.
    const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
    if (context_.access.decide_opener_url(text).allowed) open_with_shell(text);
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

void TrayProgram::open_website() { open_with_shell(context_.web_app_url); }

Outcome TrayProgram::begin_desktop_auth(AppHandle&) {
    // The listener may outlive the command: it holds the program's own handle.
    auto callback = ::begin_desktop_auth([this, app = app_](const std::string& code) {
        app->emit_event("desktop-auth-code", code);
        run_on_gui_thread([this] { panel_.show_status_panel(std::nullopt); });
    });
    if (!callback.ok()) return Outcome::failure(callback.error);
    return Outcome::success(*callback.value);
}

void TrayProgram::on_later_launch(const std::vector<std::string>& arguments) {
    if (auto links = deep_links_from_arguments(arguments, schemes_))
        events_.emit_held_event("deep-link://new-url", *links);
    panel_.show_status_panel(std::nullopt);
}

void TrayProgram::quit() {
    // The panel and the icon go at once; the worker's turn (a pull, a push) may
    // take a while yet, and must not be cut in half.
    window_->hide();
    if (tray_icon_) tray_icon_->hide();
    QCoreApplication::processEvents();
    stop_starting_processes();
    const auto deadline = std::chrono::steady_clock::now() + kQuitWait;
    const auto left = [deadline] {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return std::max(rest, std::chrono::milliseconds(0));
    };
    // Queued commands are dropped; a running one shares the bounded wait, and
    // its answer, if any, goes with the process.
    if (commands_) commands_->stop(left());
    if (worker_) worker_->stop(left());
    if (!wait_for_running_processes(left())) leave_time_limit_keeper();
    QCoreApplication::exit(0);
}
