#pragma once
// Keeps the tray's summary of the projects' states (tray_status.h) current:
// on the menu's first item and in the tooltip.

#include <QObject>

#include "state/app_state.h"

class QSystemTrayIcon;

class TrayStatusView {
public:
    // Made on the GUI thread, where every redraw then runs.
    TrayStatusView() = default;

    // Shows the summary at once, again whenever the menu opens and after each
    // status_set. Both outlive the view. GUI thread.
    void attach(QSystemTrayIcon* icon, AppState* state);

    // A status was stored. From any thread, also with `config` held: the
    // redraw is queued to the GUI thread. Dropped once the view is gone.
    void status_set();

private:
    void show();

    QObject context_;  // queued redraws die with the view
    QSystemTrayIcon* icon_ = nullptr;
    AppState* state_ = nullptr;
};
