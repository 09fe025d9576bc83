#include "tray/tray_click.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
// Qt's name for the window of an XEmbed tray icon.
constexpr const char* kEmbeddedIconName = "QSystemTrayIconSys";

QSet<QWidget*> embedded_icon_windows() {
    QSet<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(kEmbeddedIconName)) windows.insert(widget);
    return windows;
}

class ReleaseWatch : public QObject {
public:
    ReleaseWatch(std::function<void()> on_release, QObject* parent)
        : QObject(parent), on_release_(std::move(on_release)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The press grabbed the pointer: a release elsewhere still comes here, and is no click.
        if (mouse->button() == Qt::LeftButton && static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint()))
            on_release_();
        return false;
    }

private:
    std::function<void()> on_release_;
};
}  // namespace

void show_with_click(QSystemTrayIcon& icon, std::function<void()> on_click) {
    // Qt makes the XEmbed window while showing the icon, when a tray host is there.
    const QSet<QWidget*> before = embedded_icon_windows();
    icon.show();
    QPointer<QWidget> embedded;
    for (QWidget* widget : embedded_icon_windows())
        if (!before.contains(widget)) embedded = widget;
    if (embedded) embedded->installEventFilter(new ReleaseWatch(on_click, &icon));
    QObject::connect(&icon, &QSystemTrayIcon::activated, &icon,
                     [embedded, on_click](QSystemTrayIcon::ActivationReason reason) {
                         // Context opens the menu on its own; a double click is two releases.
                         if (reason == QSystemTrayIcon::Trigger && !embedded) on_click();
                     });
}
