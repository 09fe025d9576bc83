#pragma once
// The tray program's AppHandle: events to every page (PageEvents), desktop
// notifications, launch at login, and word of each stored project status.
// Callable from any thread.

#include <functional>
#include <string>

#include "bridge/page_events.h"
#include "desktop/desktop_notifier.h"

class TrayAppHandle : public DesktopAppHandle {
public:
    // `status_set` hears of every stored status, on the storing thread, where
    // nothing may call back into the engine.
    TrayAppHandle(PageEvents& events, DesktopNotifier& notifier, std::string identifier, std::string program,
                  std::function<void()> status_set);

    void project_status_set(const ProjectStatus& status) override;
    void show_notification(const std::string& title, const std::string& body) override;
    void set_launch_at_login(bool enabled) override;

private:
    DesktopNotifier& notifier_;
    std::string identifier_;
    std::string program_;
    std::function<void()> status_set_;
};
