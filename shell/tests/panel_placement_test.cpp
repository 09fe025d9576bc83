#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "panel/panel_placement.h"

namespace {
struct Case {
    const char* name;
    std::optional<IconRect> icon;
    PanelSize panel;
    std::optional<WorkArea> area;
    std::optional<PanelPosition> expected;
};

const WorkArea kBottomBar{0, 0, 1280, 776};  // 1280 x 800 with a 24 px bar at the bottom
const WorkArea kTopBar{0, 24, 1280, 776};
const PanelSize kPanel{720, 820};
const PanelSize kSmall{300, 400};

TEST(PanelPosition, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        // Bar at the bottom: right edges aligned, the target below the work area is clamped up.
        {"bottom bar", IconRect{1257, 777, 22, 22}, kSmall, kBottomBar, PanelPosition{979, 376}},
        {"bottom bar, panel taller than the area", IconRect{1257, 777, 22, 22}, kPanel, kBottomBar,
         PanelPosition{559, 0}},
        {"top bar: 6 px below the icon", IconRect{1200, 1, 22, 22}, kSmall, kTopBar, PanelPosition{922, 29}},
        {"icon at the left end: clamped to the left edge", IconRect{10, 777, 22, 22}, kSmall, kBottomBar,
         PanelPosition{0, 376}},
        {"panel larger than the area: top-left corner", IconRect{600, 300, 22, 22}, PanelSize{2000, 2000}, kBottomBar,
         PanelPosition{0, 0}},
        {"icon but no monitor: unclamped", IconRect{10, 777, 22, 22}, kSmall, std::nullopt, PanelPosition{-268, 805}},
        {"corner placement", std::nullopt, kSmall, kBottomBar, PanelPosition{968, 8}},
        {"corner placement, offset work area", std::nullopt, kSmall, WorkArea{1280, 100, 1920, 1000},
         PanelPosition{2888, 108}},
        {"corner placement, panel too wide", std::nullopt, PanelSize{1300, 400}, kBottomBar, PanelPosition{0, 8}},
        {"corner placement, panel too high", std::nullopt, PanelSize{300, 900}, kBottomBar, PanelPosition{968, 0}},
        {"neither rectangle nor monitor", std::nullopt, kSmall, std::nullopt, std::nullopt},
        {"halves away from zero", IconRect{0.5, 0.5, 300, 0}, kSmall, std::nullopt, PanelPosition{1, 7}},
        {"negative halves away from zero", IconRect{-0.5, -6.5, 300, 0}, kSmall, std::nullopt,
         PanelPosition{-1, -1}},
        {"logical reals used unchanged", IconRect{100.25, 50.75, 20.5, 20.5}, kSmall, std::nullopt,
         PanelPosition{-179, 77}},
        {"beyond 32 bits saturates", IconRect{1e12, -1e12, 0, 0}, kSmall, std::nullopt,
         PanelPosition{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}},
        {"not a number becomes 0", IconRect{nan, nan, 22, 22}, kSmall, std::nullopt, PanelPosition{0, 0}},
        {"negative work-area origin", IconRect{-100, 700, 22, 22}, kSmall, WorkArea{-1920, 0, 1920, 1080},
         PanelPosition{-378, 680}},
    };
    for (const Case& c : cases) EXPECT_EQ(panel_position(c.icon, c.panel, c.area), c.expected) << c.name;
}
}  // namespace
