#include "panel/panel_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kGapBelowIcon = 6;
constexpr double kGapRight = 12;
constexpr double kGapTop = 8;

std::int32_t to_pixel(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(rounded, lo, hi));
}
}  // namespace

std::optional<PanelPosition> panel_position(const std::optional<IconRect>& icon, PanelSize panel,
                                            const std::optional<WorkArea>& work_area) {
    const double pw = panel.width, ph = panel.height;
    double tx, ty;
    if (icon) {
        tx = icon->x + icon->width - pw;
        ty = icon->y + icon->height + kGapBelowIcon;
    } else if (work_area) {
        tx = double(work_area->x) + double(work_area->width) - pw - kGapRight;
        ty = double(work_area->y) + kGapTop;
    } else {
        return std::nullopt;
    }
    if (work_area) {
        const double wx = work_area->x, wy = work_area->y, ww = work_area->width, wh = work_area->height;
        tx = std::clamp(tx, wx, std::max(wx + ww - pw, wx));
        ty = std::clamp(ty, wy, std::max(wy + wh - ph, wy));
    }
    return PanelPosition{to_pixel(tx), to_pixel(ty)};
}
