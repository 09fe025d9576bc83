/*
 * Turns the id of a chosen tray menu item into a call on the panel, the engine's channel, the page
 * events or the desktop shell, all reached through the context.
 */
#include "tray/tray_actions.h"

#include "desktop/open_with_shell.h"

void on_menu_event(TrayActionContext& context, const std::string& id) {
    if (id == "show") {
        context.panel.show_status_panel(std::nullopt);
    } else if (id == "sync") {
        context.state.tx.lock()->send(SyncNow{});
    } else if (id == "quit") {
        context.quit();
    } else if (id == "prefs") {
        context.panel.show_status_panel(std::nullopt);
        context.app.emit_event("open-settings", nullptr);
    } else if (id == "website") {
        open_with_shell(context.web_app_url);
    } else if (id == "open-folder") {
        auto config = context.state.config.lock();
        // The check keeps front() off an empty list; with several projects, the first one's folder
        // opens.
        if (!config->projects.empty()) open_with_shell(config->projects.front().folder);
    }
}
