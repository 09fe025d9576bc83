/*
 * Redraws the tray icon from the desktop panel's foreground and the application palette. Both
 * bolts are decoded in the constructor, so a later change of theme only swaps ready icons.
 */
#include "tray/tray_glyph_view.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSystemTrayIcon>

#include "tray/tray_icon.h"

TrayGlyphView::TrayGlyphView(QSystemTrayIcon* icon)
    : QObject(icon), icon_(icon), dark_(tray_glyph_icon(TrayGlyph::Dark)), light_(tray_glyph_icon(TrayGlyph::Light)) {
    connect(&panel_palette_, &DesktopPanelPalette::changed, this, [this] { show(); });
    // A theme change reaches the application object as ApplicationPaletteChange.
    QGuiApplication::instance()->installEventFilter(this);
    show();
}

bool TrayGlyphView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QGuiApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) show();
    // False lets the event travel on, as this filter only watches.
    return false;
}

void TrayGlyphView::show() {
    const QPalette palette = QGuiApplication::palette();
    const TrayGlyph glyph = choose_tray_glyph(panel_palette_.foreground(), palette.color(QPalette::Window),
                                              palette.color(QPalette::WindowText));
    // shown_ starts as Dark before an icon is set, so the null check lets a first dark choice
    // through.
    if (glyph == shown_ && !icon_->icon().isNull()) return;
    shown_ = glyph;
    icon_->setIcon(glyph == TrayGlyph::Light ? light_ : dark_);
}
