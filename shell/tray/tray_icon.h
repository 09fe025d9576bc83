#pragma once
// The notification-area icon and its menu.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QSystemTrayIcon>

#include "base/result.h"
#include "panel/panel_placement.h"
#include "tray/tray_glyph.h"

struct RgbaImage {
    std::vector<std::uint8_t> bytes;  // row by row from the top, R G B A
    int width = 0;
    int height = 0;
};

// Decodes a built-in 72 x 72 bolt, the black one unless asked. Ends the program
// with "tray icon" or "tray icon frame" and the decoder's error if it does not decode.
RgbaImage load_tray_icon(TrayGlyph glyph = TrayGlyph::Dark);
// The same bolt as an icon.
QIcon tray_glyph_icon(TrayGlyph glyph);

struct TrayMenuItem {
    const char* id;
    const char* text;
    bool enabled;
};

// The menu, in order; a separator follows the first item, the status line.
const std::vector<TrayMenuItem>& tray_menu_items();

struct TrayHandlers {
    // A left-button release, with the icon's rectangle in physical pixels.
    std::function<void(const std::optional<IconRect>&)> on_click;
    // A chosen item, by id.
    std::function<void(const std::string&)> on_menu;
};

// The icon's rectangle in physical pixels; nothing when the tray reports none.
std::optional<IconRect> tray_icon_rect(const QSystemTrayIcon& icon);

// Builds the icon with its tooltip and menu and shows it, its glyph kept
// readable on the panel (tray_glyph_view.h). The icon and menu live as long
// as `parent`.
Result<QSystemTrayIcon*> build_tray(QObject* parent, TrayHandlers handlers);

// Puts the summary of the projects' states (tray_status.h) on the menu's
// disabled first item and in the tooltip. GUI thread only.
void show_tray_status(QSystemTrayIcon& icon, const std::string& status_text);
