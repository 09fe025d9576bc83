#pragma once
// The tray program's AppHandle: events to every page (PageEvents), desktop
// notifications and launch at login. Callable from any thread.

#include <string>

#include "desktop_notifier.h"
#include "page_events.h"

class TrayAppHandle : public DesktopAppHandle {
public:
    TrayAppHandle(PageEvents& events, DesktopNotifier& notifier, std::string identifier, std::string program);

    void show_notification(const std::string& title, const std::string& body) override;
    void set_launch_at_login(bool enabled) override;

private:
    DesktopNotifier& notifier_;
    std::string identifier_;
    std::string program_;
};
