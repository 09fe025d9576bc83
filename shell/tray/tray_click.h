#pragma once
// The click on the tray icon: the left button's release over it.

#include <functional>

class QSystemTrayIcon;

// Shows `icon` and calls `on_click` for each left-button release over it.
// Qt's XEmbed icon (a window of its own inside the tray host) reports its
// activation on the press, so there the release on that window is watched
// instead; a StatusNotifierItem host reports the click itself, on release.
void show_with_click(QSystemTrayIcon& icon, std::function<void()> on_click);
