#include "tray/tray_glyph.h"

namespace {
// Relative luminance of the colour as given (no gamma), 0 black to 1 white.
double luminance(const QColor& colour) {
    return 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
}
}  // namespace

TrayGlyph choose_tray_glyph(const std::optional<QColor>& panel_foreground, const QColor& window,
                            const QColor& window_text) {
    if (panel_foreground && panel_foreground->isValid())
        return luminance(*panel_foreground) >= 0.5 ? TrayGlyph::Light : TrayGlyph::Dark;
    return luminance(window) < luminance(window_text) ? TrayGlyph::Light : TrayGlyph::Dark;
}
