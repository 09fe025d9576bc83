#pragma once
// What the tray menu's items do.

#include <functional>
#include <string>

#include "panel/status_panel.h"
#include "state/app_handle.h"
#include "state/app_state.h"

struct TrayActionContext {
    StatusPanel& panel;
    AppState& state;
    AppHandle& app;
    std::string web_app_url;
    std::function<void()> quit;
};

// Runs the action of the item `id`; unknown ids and "status" do nothing.
void on_menu_event(TrayActionContext& context, const std::string& id);
