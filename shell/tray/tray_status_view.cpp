#include "tray/tray_status_view.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "state/status_report.h"
#include "tray/tray_icon.h"
#include "tray/tray_status.h"

void TrayStatusView::attach(QSystemTrayIcon* icon, AppState* state) {
    icon_ = icon;
    state_ = state;
    // A folder unlinked or a project removed changes the summary without a
    // status of its own: the menu sums up again each time it opens.
    if (QMenu* menu = icon_->contextMenu()) QObject::connect(menu, &QMenu::aboutToShow, &context_, [this] { show(); });
    show();
}

void TrayStatusView::status_set() {
    // Queued also on the GUI thread: the caller may hold `config` and must not
    // be called back into the engine.
    QMetaObject::invokeMethod(&context_, [this] { show(); }, Qt::QueuedConnection);
}

void TrayStatusView::show() {
    if (!icon_ || !state_) return;
    // `config` is let go before `statuses` is taken.
    const std::vector<Project> projects = state_->config.lock()->projects;
    show_tray_status(*icon_, tray_status_text(projects, project_statuses(*state_)));
}
