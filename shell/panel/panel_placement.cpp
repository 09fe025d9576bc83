#include "panel/panel_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kGapBelowIcon = 6;  // also kept on the icon's side when clear of its bar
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

WorkArea area_clear_of_icon(const WorkArea& area, const IconRect& icon) {
    const double left = area.x, top = area.y, right = left + double(area.width), bottom = top + double(area.height);
    const double icon_right = icon.x + icon.width, icon_bottom = icon.y + icon.height;
    if (!(icon.x < right && icon_right > left && icon.y < bottom && icon_bottom > top)) return area;
    const double to_top = icon.y - top, to_bottom = bottom - icon_bottom;
    const double to_left = icon.x - left, to_right = right - icon_right;
    double l = left, t = top, r = right, b = bottom;
    // The bar runs along the edge nearest the icon; in a corner, a horizontal bar is the likelier.
    if (std::min(to_top, to_bottom) <= std::min(to_left, to_right)) {
        if (to_top <= to_bottom) t = icon_bottom + kGapBelowIcon;
        else b = icon.y - kGapBelowIcon;
    } else {
        if (to_left <= to_right) l = icon_right + kGapBelowIcon;
        else r = icon.x - kGapBelowIcon;
    }
    const std::int32_t x = to_pixel(l), y = to_pixel(t);
    const std::int64_t width = std::int64_t(to_pixel(r)) - x, height = std::int64_t(to_pixel(b)) - y;
    if (width <= 0 || height <= 0) return area;
    return WorkArea{x, y, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

PanelSize panel_size_within(PanelSize wanted, const WorkArea& area) {
    auto limit = [](std::uint32_t extent, std::uint32_t gaps) { return extent > gaps ? extent - gaps : extent; };
    return PanelSize{std::min(wanted.width, limit(area.width, 2 * std::uint32_t(kGapRight))),
                     std::min(wanted.height, limit(area.height, 2 * std::uint32_t(kGapTop)))};
}

PanelPlacement place_panel(const std::optional<IconRect>& icon, PanelSize wanted,
                           const std::optional<WorkArea>& work_area, const std::optional<IconRect>& tray_icon) {
    if (!work_area) return {wanted, panel_position(icon, wanted, std::nullopt)};
    // A bar no window manager reserved lies inside the work area; the corner
    // would put the panel over its icon.
    const std::optional<IconRect>& bar_icon = icon ? icon : tray_icon;
    const WorkArea area = bar_icon ? area_clear_of_icon(*work_area, *bar_icon) : *work_area;
    const PanelSize size = panel_size_within(wanted, area);
    return {size, panel_position(icon, size, area)};
}
