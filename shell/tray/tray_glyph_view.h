#pragma once
// Keeps the tray icon's bolt readable on the panel: the glyph chosen from the
// desktop panel's palette, or the application's, again whenever either changes
// while the program runs.

#include <QIcon>
#include <QObject>

#include "tray/desktop_panel_palette.h"
#include "tray/tray_glyph.h"

class QSystemTrayIcon;

class TrayGlyphView : public QObject {
public:
    // Sets the icon's glyph at once; lives as long as `icon`. GUI thread.
    explicit TrayGlyphView(QSystemTrayIcon* icon);

    TrayGlyph shown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();

    QSystemTrayIcon* icon_;
    DesktopPanelPalette panel_palette_;
    QIcon dark_, light_;
    TrayGlyph shown_ = TrayGlyph::Dark;
};
