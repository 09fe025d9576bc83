#pragma once
// Where the status panel goes, in physical pixels.

#include <cstdint>
#include <optional>

struct IconRect {
    double x = 0, y = 0, width = 0, height = 0;
};

struct PanelSize {
    std::uint32_t width = 0, height = 0;
};

struct WorkArea {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
};

struct PanelPosition {
    std::int32_t x = 0, y = 0;
    bool operator==(const PanelPosition&) const = default;
};

// Beside the icon (right edges aligned, 6 px below it) when a click gave its
// rectangle, else 12 px from the right and 8 px from the top of the work area;
// clamped into the work area when there is one (a panel larger than it lands
// on its left or top edge). Nothing when there is neither rectangle nor work
// area. Coordinates round half away from zero and saturate to 32 bits.
std::optional<PanelPosition> panel_position(const std::optional<IconRect>& icon, PanelSize panel,
                                            const std::optional<WorkArea>& work_area);
