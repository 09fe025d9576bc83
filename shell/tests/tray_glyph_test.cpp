/*
 * Runs choose_tray_glyph over a table of palettes and checks which bolt it picks. A valid panel
 * foreground decides; without one, the application's window and text colours do.
 */
#include <optional>

#include <gtest/gtest.h>

#include "tray/tray_glyph.h"

namespace {
struct Case {
    const char* name;
    // Both std::nullopt and an invalid QColor stand for no panel colour.
    std::optional<QColor> panel_foreground;
    QColor window, window_text;
    TrayGlyph expected;
};

TEST(TrayGlyph, FromThePanelsPaletteElseTheApplications) {
    const QColor light_window("#efefef"), dark_text("#000000");   // Fusion's light palette
    const QColor dark_window("#2a2e32"), light_text("#fcfcfc");   // Breeze Dark
    // From the first row through the two greys, the application's colours alone would give the
    // other glyph, so wrongly falling back to them fails the row. The greys sit on either side of
    // 127.5, half of 255: 0x80 is 128 and 0x7f is 127.
    const Case cases[] = {
        {"dark panel: its light text", QColor("#eeeeec"), light_window, dark_text, TrayGlyph::Light},
        {"light panel: its dark text", QColor("#2e3436"), dark_window, light_text, TrayGlyph::Dark},
        {"white foreground", QColor(Qt::white), light_window, dark_text, TrayGlyph::Light},
        {"black foreground", QColor(Qt::black), dark_window, light_text, TrayGlyph::Dark},
        {"mid grey just above half", QColor("#808080"), light_window, dark_text, TrayGlyph::Light},
        {"mid grey just below half", QColor("#7f7f7f"), dark_window, light_text, TrayGlyph::Dark},
        {"saturated blue is dark", QColor("#0000ff"), light_window, dark_text, TrayGlyph::Dark},
        {"no panel palette, light theme", std::nullopt, light_window, dark_text, TrayGlyph::Dark},
        {"no panel palette, dark theme", std::nullopt, dark_window, light_text, TrayGlyph::Light},
        {"an invalid colour counts as none", QColor(), dark_window, light_text, TrayGlyph::Light},
        {"nothing tells: the dark bolt", std::nullopt, QColor("#777777"), QColor("#777777"), TrayGlyph::Dark},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_tray_glyph(c.panel_foreground, c.window, c.window_text), c.expected) << c.name;
}
}  // namespace
