#include "desktop_app_handle.h"

#include <utility>

#include "gui_thread.h"
#include "launch_at_login.h"

DesktopAppHandle::DesktopAppHandle(std::function<void(const std::string&, const nlohmann::json&)> emit_to_windows,
                                   DesktopNotifier& notifier, std::string identifier, std::string program)
    : emit_to_windows_(std::move(emit_to_windows)), notifier_(notifier), identifier_(std::move(identifier)),
      program_(std::move(program)) {}

void DesktopAppHandle::emit_event(const std::string& event, const nlohmann::json& payload) {
    run_on_gui_thread([this, event, payload] {
        if (emit_to_windows_) emit_to_windows_(event, payload);
    });
}

void DesktopAppHandle::show_notification(const std::string& title, const std::string& body) {
    run_on_gui_thread([this, title, body] { notifier_.notify(title, body); });
}

void DesktopAppHandle::set_launch_at_login(bool enabled) {
    ::set_launch_at_login(identifier_, program_, enabled);
}
