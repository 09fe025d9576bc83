/*
 * Carries the engine's requests to the desktop: notifications are passed to the GUI thread, while
 * status callbacks and launch-at-login changes run on the calling thread.
 */
#include "program/tray_app_handle.h"

#include <utility>

#include "bridge/gui_thread.h"
#include "desktop/launch_at_login.h"

TrayAppHandle::TrayAppHandle(PageEvents& events, DesktopNotifier& notifier, std::string identifier,
                             std::string program, std::function<void()> status_set)
    : DesktopAppHandle(events),
      notifier_(notifier),
      identifier_(std::move(identifier)),
      program_(std::move(program)),
      status_set_(std::move(status_set)) {}

void TrayAppHandle::project_status_set(const ProjectStatus&) {
    if (status_set_) status_set_();
}

void TrayAppHandle::show_notification(const std::string& title, const std::string& body) {
    // Title and body are captured by value, because the caller's strings may be gone when the
    // lambda runs.
    run_on_gui_thread([this, title, body] { notifier_.notify(title, body); });
}

void TrayAppHandle::set_launch_at_login(bool enabled) { ::set_launch_at_login(identifier_, program_, enabled); }
