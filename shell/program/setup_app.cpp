// The start-up hook: runs once on the GUI thread before any command. What the
// icon does not wait for (the page, the desktop entries) follows it.

#include "app/engine_startup.h"
#include "app/project_ops.h"
#include "config/config_store.h"
#include "desktop/deep_link_service.h"
#include "program/tray_program.h"
#include "state/status_report.h"
#include "tray/tray_icon.h"

Outcome TrayProgram::setup_app() {
    const std::string folder = app_config_folder();
    if (folder.empty()) return Outcome::failure("config dir");

    // The program then runs without the user's projects; the panel alone would not say why.
    const std::string config_path = folder + "/config.json";
    const std::optional<std::string> unreadable = config_unreadable_notice(config_path);

    // Configuration, commit author, channel, and for each linked folder the
    // history restore, the ignore block and its Watch, before any window work.
    PreparedEngine engine = prepare_engine(config_path);

    state_ = std::move(engine.state);
    report_startup_push_failures(*state_, *app_, engine.push_failures);
    report_startup_notices(*state_, *app_, engine.notices);
    auto started = start_sync_worker(*state_, app_, std::move(engine.receiver));
    if (!started.ok()) return Outcome::failure(started.error);
    worker_ = std::move(*started.value);
    auto commands = CommandThread::start();
    if (!commands.ok()) return Outcome::failure(commands.error);
    commands_ = std::move(*commands.value);

    auto tray = build_tray(&owner_, {[this](const std::optional<IconRect>& icon) { panel_.show_status_panel(icon); },
                                     [this](const std::string& id) { on_menu(id); }});
    if (!tray.ok()) return Outcome::failure(tray.error);
    tray_icon_ = *tray.value;
    panel_.set_tray_icon_locator([this] { return tray_icon_ ? tray_icon_rect(*tray_icon_) : std::nullopt; });
    // Start-up's notices may have set statuses already.
    tray_status_.attach(tray_icon_, state_.get());
    // After the icon exists, so that without a notification server the balloon has somewhere to show.
    if (unreadable) notify_user(*app_, *unreadable);
    return Outcome::success("");
}

void TrayProgram::register_with_desktop() {
    // A failure is ignored: links then simply do not reach the program.
    register_deep_link_schemes(program_path_, schemes_);
    // Start-up only ever switches launch at login on; the preference switches it off.
    const bool run_on_startup = state_->config.lock()->preferences.run_on_startup;
    if (run_on_startup) apply_run_on_startup(*app_, true);
}
