/*
 * Drives two pure placement functions through tables of screens, icons and panels. panel_position
 * takes a panel of fixed size and returns only where it goes; place_panel also shrinks the wanted
 * size to the room there is and returns size and position together. Both tables cover the same two
 * routes: a known icon rectangle puts the panel next to the icon, and a missing one puts it in the
 * top right corner of the work area. The second test adds a geometric check that does not depend
 * on the expected numbers: the panel must not overlap the icon.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "panel/panel_placement.h"

namespace {
// One row for panel_position. An empty icon selects the corner placement, an empty area means no
// monitor is known and turns clamping off, and an empty expected value means there is nothing to
// place against.
struct Case {
    const char* name;
    std::optional<IconRect> icon;
    PanelSize panel;
    std::optional<WorkArea> area;
    std::optional<PanelPosition> expected;
};

// The lower edge is at 776, so a panel 400 high can start no lower than 376.
const WorkArea kBottomBar{0, 0, 1280, 776};  // 1280 x 800 with a 24 px bar at the bottom
// The same height moved down by 24: the area ends at 800, and its top edge is 24 rather than 0.
const WorkArea kTopBar{0, 24, 1280, 776};
// Taller than both work areas above, so its lower limit, 776 - 820 = -44, lies above the top edge
// and the top edge wins.
const PanelSize kPanel{720, 820};
const PanelSize kSmall{300, 400};

// With an icon, x is icon.x + icon.width - panel.width and y is icon.y + icon.height + 6. For the
// first row that gives 1257 + 22 - 300 = 979 and 777 + 22 + 6 = 805, which is then clamped to 776
// - 400 = 376. Without an icon the panel keeps 12 px from the right edge and 8 px from the top:
// 1280 - 300 - 12 = 968 and 8. When the panel does not fit, the left or top edge takes precedence
// over the right or bottom one.
TEST(PanelPosition, Table) {
    // NaN fails every ordered comparison, so it needs a row of its own: the expected 0 cannot come
    // from clamping, as that row has no work area.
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
    // The row name is printed on a failure, since all rows share this one line. EXPECT_EQ lets the
    // remaining rows run, and two empty optionals compare equal, which is how the row with neither
    // rectangle nor monitor passes.
    for (const Case& c : cases) EXPECT_EQ(panel_position(c.icon, c.panel, c.area), c.expected) << c.name;
}

// One row for place_panel, whose result always carries a size, while its position may be empty
// when neither a work area nor an icon is known.
struct PlacementCase {
    const char* name;
    std::optional<IconRect> icon;
    PanelSize wanted;
    // When empty, the wanted size comes back unchanged and the position is not clamped.
    std::optional<WorkArea> area;
    PanelPlacement expected;
    // Used only in rows where icon is empty: the panel still goes to the corner, but has to stay
    // clear of a bar that the work area does not exclude. It is last and has a default, so the
    // other rows can leave it out.
    std::optional<IconRect> tray_icon = std::nullopt;  // where the icon is, for the corner
};

// The height is limited to the usable room less 16 px. A reserved bottom bar gives 776 - 16 = 760
// and y = 776 - 760 = 16. If the icon lies inside the work area, the room ends 6 px before it: 777
// - 6 - 16 = 755, again at y = 16, so the panel ends at 771. With the icon at the top, the room
// starts at 1 + 22 + 6 = 29 and the height is 800 - 29 - 16 = 755. In the corner the 8 px gap is
// added to that start, which gives y = 37.
TEST(PlacePanel, FitsTheWorkAreaAndKeepsTheIconUncovered) {
    // A 24 px bar on a 1280 px wide screen; "reserved" when a window manager
    // left it out of the work area, else the work area is the whole screen.
    const IconRect bottom_800{1257, 777, 22, 22}, bottom_768{1257, 745, 22, 22}, top{1257, 1, 22, 22};
    // The width loses 24 px in the same way, which shows on the narrow screen: 640 - 24 = 616. An
    // area of 20 x 10 is smaller than these gaps, so they are dropped and the panel fills it.
    // Beside a left bar the panel starts at 1 + 22 + 6 = 29; beside a right bar it starts at 1257
    // - 6 - 720 = 531.
    const PlacementCase cases[] = {
        {"800 px, bottom bar reserved", bottom_800, kPanel, WorkArea{0, 0, 1280, 776}, {{720, 760}, PanelPosition{559, 16}}},
        {"800 px, bottom bar not reserved: above the icon", bottom_800, kPanel, WorkArea{0, 0, 1280, 800},
         {{720, 755}, PanelPosition{559, 16}}},
        {"800 px, top bar reserved", top, kPanel, WorkArea{0, 24, 1280, 776}, {{720, 760}, PanelPosition{559, 29}}},
        {"800 px, top bar not reserved: below the icon", top, kPanel, WorkArea{0, 0, 1280, 800},
         {{720, 755}, PanelPosition{559, 29}}},
        {"768 px, bottom bar reserved", bottom_768, kPanel, WorkArea{0, 0, 1280, 744}, {{720, 728}, PanelPosition{559, 16}}},
        {"768 px, bottom bar not reserved", bottom_768, kPanel, WorkArea{0, 0, 1280, 768},
         {{720, 723}, PanelPosition{559, 16}}},
        {"768 px, top bar reserved", top, kPanel, WorkArea{0, 24, 1280, 744}, {{720, 728}, PanelPosition{559, 29}}},
        {"768 px, top bar not reserved", top, kPanel, WorkArea{0, 0, 1280, 768}, {{720, 723}, PanelPosition{559, 29}}},
        {"left bar not reserved: right of the icon", IconRect{1, 400, 22, 22}, kPanel, WorkArea{0, 0, 1280, 800},
         {{720, 784}, PanelPosition{29, 16}}},
        {"right bar not reserved: left of the icon", IconRect{1257, 400, 22, 22}, kPanel, WorkArea{0, 0, 1280, 800},
         {{720, 784}, PanelPosition{531, 16}}},
        {"left bar reserved", IconRect{1, 400, 22, 22}, kPanel, WorkArea{24, 0, 1256, 800},
         {{720, 784}, PanelPosition{24, 16}}},
        {"a small panel keeps its size", bottom_800, kSmall, WorkArea{0, 0, 1280, 800}, {{300, 400}, PanelPosition{979, 371}}},
        {"corner, 768 px with the bar reserved", std::nullopt, kPanel, WorkArea{0, 0, 1280, 744},
         {{720, 728}, PanelPosition{548, 8}}},
        {"corner, top bar not reserved: below the icon's bar", std::nullopt, kPanel, WorkArea{0, 0, 1280, 800},
         {{720, 755}, PanelPosition{548, 37}}, top},
        {"corner, bottom bar not reserved: above the icon's bar", std::nullopt, kPanel, WorkArea{0, 0, 1280, 800},
         {{720, 755}, PanelPosition{548, 8}}, bottom_800},
        {"corner, top bar reserved: the whole work area", std::nullopt, kPanel, WorkArea{0, 24, 1280, 776},
         {{720, 760}, PanelPosition{548, 32}}, top},
        {"corner, narrow screen: the page's narrow layout", std::nullopt, kPanel, WorkArea{0, 0, 640, 480},
         {{616, 464}, PanelPosition{12, 8}}},
        {"no room beside the icon: the whole work area", IconRect{0, 0, 1280, 800}, kPanel, WorkArea{0, 0, 1280, 800},
         {{720, 784}, PanelPosition{560, 16}}},
        {"a work area smaller than its gaps", std::nullopt, kPanel, WorkArea{0, 0, 20, 10}, {{20, 10}, PanelPosition{0, 0}}},
        {"no work area: the wanted size, unclamped", bottom_800, kPanel, std::nullopt, {{720, 820}, PanelPosition{559, 805}}},
        {"neither work area nor icon", std::nullopt, kPanel, std::nullopt, {{720, 820}, std::nullopt}},
    };
    for (const PlacementCase& c : cases) {
        const PanelPlacement placement = place_panel(c.icon, c.wanted, c.area, c.tray_icon);
        EXPECT_EQ(placement, c.expected) << c.name;
        // The anchor icon comes first; the tray icon stands in for it in the corner rows, so both
        // routes get the same overlap check.
        const std::optional<IconRect> bar_icon = c.icon ? c.icon : c.tray_icon;
        // Rows without a work area have no promise to keep clear of the icon. The "no room" row is
        // left out by its name, because its icon fills the whole screen and an overlap cannot be
        // avoided; renaming that row would make this check fail.
        if (bar_icon && c.area && placement.position && std::string(c.name).find("no room") == std::string::npos) {
            // Two rectangles are apart when one lies wholly above, below, left or right of the
            // other; touching edges count as apart. The sum is made in 64 bits so that a position
            // near the 32-bit limit cannot overflow.
            const bool apart = placement.position->y + std::int64_t(placement.size.height) <= bar_icon->y ||
                               placement.position->y >= bar_icon->y + bar_icon->height ||
                               placement.position->x + std::int64_t(placement.size.width) <= bar_icon->x ||
                               placement.position->x >= bar_icon->x + bar_icon->width;
            EXPECT_TRUE(apart) << c.name << ": the panel covers the icon";
        }
    }
}
}  // namespace
