#pragma once
// The engine's way out to the desktop: events to the page, notifications,
// launch at login. Callable from any thread; window work runs on the GUI thread.

#include <functional>
#include <string>

#include "desktop_notifier.h"
#include "state/app_handle.h"

class DesktopAppHandle : public AppHandle {
public:
    // `emit_to_windows` delivers one event to every window's page (GUI thread).
    DesktopAppHandle(std::function<void(const std::string&, const nlohmann::json&)> emit_to_windows,
                     DesktopNotifier& notifier, std::string identifier, std::string program);

    void emit_event(const std::string& event, const nlohmann::json& payload) override;
    void show_notification(const std::string& title, const std::string& body) override;
    void set_launch_at_login(bool enabled) override;

private:
    std::function<void(const std::string&, const nlohmann::json&)> emit_to_windows_;
    DesktopNotifier& notifier_;
    std::string identifier_;
    std::string program_;
};
