#pragma once
// Where the status panel goes and how large it is, in physical pixels.

#include <cstdint>
#include <optional>

struct IconRect {
    double x = 0, y = 0, width = 0, height = 0;
};

struct PanelSize {
    std::uint32_t width = 0, height = 0;
    bool operator==(const PanelSize&) const = default;
};

struct WorkArea {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
};

struct PanelPosition {
    std::int32_t x = 0, y = 0;
    bool operator==(const PanelPosition&) const = default;
};

struct PanelPlacement {
    PanelSize size;
    std::optional<PanelPosition> position;
    bool operator==(const PanelPlacement&) const = default;
};

// Beside the icon (right edges aligned, 6 px below it) when a click gave its
// rectangle, else 12 px from the right and 8 px from the top of the work area;
// clamped into the work area when there is one (a panel larger than it lands
// on its left or top edge). Nothing when there is neither rectangle nor work
// area. Coordinates round half away from zero and saturate to 32 bits.
std::optional<PanelPosition> panel_position(const std::optional<IconRect>& icon, PanelSize panel,
                                            const std::optional<WorkArea>& work_area);

// The work area less the icon's bar when the icon lies inside it (no window
// manager reserved the bar): the side of the nearest edge, up to 6 px past
// the icon, is cut off. An icon outside the area leaves it whole.
WorkArea area_clear_of_icon(const WorkArea& area, const IconRect& icon);

// `wanted`, no larger than `area` less the corner gaps on both sides
// (12 px across, 8 px down).
PanelSize panel_size_within(PanelSize wanted, const WorkArea& area);

// The panel's size and position: at the icon it keeps clear of the icon's
// bar; in the corner it keeps clear of the bar of `tray_icon` (where the icon
// is known to be, when it is), else it uses the whole work area; either way
// it fits inside. Without a work area the wanted size is kept.
PanelPlacement place_panel(const std::optional<IconRect>& icon, PanelSize wanted,
                           const std::optional<WorkArea>& work_area,
                           const std::optional<IconRect>& tray_icon = std::nullopt);
