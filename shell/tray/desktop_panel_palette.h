#pragma once
// The palette the desktop's panel publishes for the icons in its tray, and
// when it changes. On X11 that is the tray host's _NET_SYSTEM_TRAY_COLORS
// (xfce4-panel, MATE, GNOME Flashback); a StatusNotifierItem host (KDE,
// GNOME's extensions) and other platforms publish none.

#include <cstdint>
#include <optional>

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QObject>

class DesktopPanelPalette : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // GUI thread, after the application object exists.
    explicit DesktopPanelPalette(QObject* parent = nullptr);
    ~DesktopPanelPalette() override;

    // The colour the panel draws its icons and text in; nothing when it gives none.
    std::optional<QColor> foreground() const { return foreground_; }

Q_SIGNALS:
    // The foreground changed: set, changed, removed, or another tray host came.
    void changed();

private:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
    void follow_tray_host();
    void read_foreground();

    void* connection_ = nullptr;  // the application's own X connection, when there is one
    std::uint32_t root_ = 0, tray_host_ = 0;
    std::uint32_t selection_atom_ = 0, manager_atom_ = 0, colors_atom_ = 0;
    std::optional<QColor> foreground_;
};
