#include "desktop/desktop_notifier.h"

#include <utility>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include "base/build_constants.h"

DesktopNotifier::DesktopNotifier(std::function<QSystemTrayIcon*()> fallback_icon)
    : fallback_icon_(std::move(fallback_icon)) {}

void DesktopNotifier::notify(const std::string& title, const std::string& body) {
    const QString summary = QString::fromStdString(title);
    const QString text = QString::fromStdString(body);
    auto balloon = [this, summary, text] {
        if (QSystemTrayIcon* icon = fallback_icon_ ? fallback_icon_() : nullptr)
            icon->showMessage(summary, text, QSystemTrayIcon::Information);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        balloon();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify");
    call << QString::fromUtf8(kProductName) << 0u << QString() << summary << text << QStringList() << QVariantMap()
         << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, balloon](QDBusPendingCallWatcher*) {
                         if (watcher->isError()) balloon();
                         watcher->deleteLater();
                     });
}
