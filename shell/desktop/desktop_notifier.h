#pragma once
// Desktop notifications through the session's freedesktop notification
// server; the tray icon's balloon where no server answers.

#include <functional>
#include <string>

class QSystemTrayIcon;

class DesktopNotifier {
public:
    // `fallback_icon` gives the tray icon for the balloon (may give null).
    explicit DesktopNotifier(std::function<QSystemTrayIcon*()> fallback_icon);

    // Sends the notification without waiting; call on the GUI thread.
    void notify(const std::string& title, const std::string& body);

private:
    std::function<QSystemTrayIcon*()> fallback_icon_;
};
