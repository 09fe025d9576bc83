#pragma once
// When the status panel shows and hides, and where it goes.

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

#include "panel/panel_clock.h"
#include "panel/panel_placement.h"
#include "panel/panel_window.h"

inline constexpr const char* kPanelLabel = "status";

class StatusPanel {
public:
    // `find_window` looks the window "status" up (nothing when it is gone);
    // `held` is the flag the page sets around native dialogs.
    StatusPanel(std::function<PanelWindow*()> find_window, const std::atomic<bool>& held,
                PanelClock clock = steady_panel_clock());

    // With the icon's rectangle (a click on the icon): toggles, ignoring a
    // click that closely follows a hide on focus loss. Without: moves the
    // panel to the work area's top-right corner, clear of the tray icon's bar,
    // shows and focuses it. Either way the panel is sized to fit the work
    // area (place_panel).
    void show_status_panel(const std::optional<IconRect>& icon);
    // Where the tray icon is now, when the tray host tells; for the corner.
    void set_tray_icon_locator(std::function<std::optional<IconRect>()> locate) { locate_tray_icon_ = std::move(locate); }
    // Hides `window` when it is the panel, not held and not just shown.
    void hide_panel_on_blur(PanelWindow& window);
    // A close request: the window is hidden instead (the caller prevents the close).
    void on_close_requested(PanelWindow& window);

    const PanelStamp& shown_at() const { return shown_at_; }
    const PanelStamp& hidden_at() const { return hidden_at_; }

private:
    std::function<PanelWindow*()> find_window_;
    const std::atomic<bool>& held_;
    PanelClock clock_;
    std::function<std::optional<IconRect>()> locate_tray_icon_;
    PanelStamp shown_at_;
    PanelStamp hidden_at_;
};
