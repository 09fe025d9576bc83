#pragma once
// Which of the two bolts the tray shows: the dark one on light panels, the
// light one on dark panels.

#include <optional>

#include <QColor>

enum class TrayGlyph { Dark, Light };

// From the colour the desktop's panel draws its own icons in, when it gives
// one (a light colour means a dark panel); else from the application's
// palette, whose light text on a darker window is a dark theme, and dark
// themes come with dark panels. The dark bolt when nothing tells.
TrayGlyph choose_tray_glyph(const std::optional<QColor>& panel_foreground, const QColor& window,
                            const QColor& window_text);
