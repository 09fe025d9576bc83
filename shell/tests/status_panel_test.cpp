/*
 * Tests the show, hide and toggle rules of StatusPanel without a real window or real waiting. The
 * panel gets its window, its held flag and its clock from the fixture, so a test sets a state,
 * moves the time by hand and reads the recorded calls. Two stamps link the events: a hide on focus
 * loss makes clicks ignored for 280 ms, and a show makes focus losses ignored for 200 ms.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panel/status_panel.h"

namespace {
using namespace std::chrono_literals;

// The window operations recorded in order; the real window is covered by the program tests.
class RecordedWindow : public PanelWindow {
public:
    std::string name = "status";
    bool visible = true;
    std::optional<WorkArea> area = WorkArea{0, 0, 1280, 776};
    std::optional<PanelSize> size = PanelSize{300, 400};
    // Holds only the names of the operations, in order; the arguments of the last move and resize
    // are kept in position and resized_to. Tests clear it between steps.
    std::vector<std::string> calls;
    std::optional<PanelPosition> position;
    std::optional<PanelSize> resized_to;

    std::string label() const override { return name; }
    bool is_visible() const override { return visible; }
    // Visibility follows hide and show as on a real window, because the panel's next decision
    // depends on is_visible.
    void hide() override { visible = false; calls.push_back("hide"); }
    void show() override { visible = true; calls.push_back("show"); }
    void focus() override { calls.push_back("focus"); }
    std::optional<PanelSize> wanted_size() const override { return size; }
    void set_size(PanelSize s) override { resized_to = s; calls.push_back("resize"); }
    std::optional<WorkArea> work_area() const override { return area; }
    void set_position(PanelPosition p) override { position = p; calls.push_back("move"); }
};

// Members are built in the order of their declaration and destroyed in reverse, so panel stays
// last: it refers to the members above it.
class StatusPanelTest : public ::testing::Test {
protected:
    // Time moves only when a test adds to it, which makes limits exact to the nanosecond without
    // sleeping.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    // An atomic cannot be copied, so the panel works on this very flag and sees each change a test
    // makes.
    std::atomic<bool> held{false};
    RecordedWindow window;
    bool window_exists = true;
    // The window is looked up through a function, so a test can make it vanish by clearing
    // window_exists.
    StatusPanel panel{[this]() -> PanelWindow* { return window_exists ? &window : nullptr; }, held,
                      [this] { return now; }};
    const IconRect icon{1257, 777, 22, 22};
};

TEST_F(StatusPanelTest, AClickOnTheIconTogglesThePanel) {
    window.visible = false;
    panel.show_status_panel(icon);
    // The order matters: the panel is sized and moved while still hidden, so it does not appear in
    // its old place first.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"resize", "move", "show", "focus"}));
    EXPECT_EQ(window.position, (PanelPosition{979, 376}));
    window.calls.clear();
    now += 5s;
    panel.show_status_panel(icon);  // visible, even unfocused: the click hides it
    EXPECT_EQ(window.calls, std::vector<std::string>{"hide"});
    // A stamp here would make the next quick click look like the release after a focus loss.
    EXPECT_FALSE(panel.hidden_at().get()) << "only a hide on focus loss is stamped";
}

TEST_F(StatusPanelTest, AReleaseRightAfterABlurHideIsIgnored) {
    now += 5s;
    panel.hide_panel_on_blur(window);  // the press took the focus
    ASSERT_FALSE(window.visible);
    // The limit is exclusive: at 279 ms the click is dropped, and at exactly 280 ms it shows the
    // panel again.
    now += 279ms;
    panel.show_status_panel(icon);
    EXPECT_FALSE(window.visible);
    now += 1ms;
    panel.show_status_panel(icon);
    EXPECT_TRUE(window.visible);
}

TEST_F(StatusPanelTest, FocusLossRules) {
    // The first focus loss after launch hides at once: no show was stamped.
    panel.hide_panel_on_blur(window);
    EXPECT_FALSE(window.visible);
    ASSERT_TRUE(panel.hidden_at().get());
    EXPECT_EQ(*panel.hidden_at().get(), now);

    now += 1s;
    // Stamps the show; the focus losses below are measured from this moment.
    panel.show_status_panel(std::nullopt);
    now += 199ms;
    panel.hide_panel_on_blur(window);
    EXPECT_TRUE(window.visible) << "under 200 ms after a show";
    // Exactly 200 ms after the show that protection has ended, so from here the held flag alone
    // keeps the panel open.
    now += 1ms;
    held = true;
    panel.hide_panel_on_blur(window);
    EXPECT_TRUE(window.visible) << "held";
    held = false;
    // The flag is cleared and the time is right, so only the identity of the window can prevent
    // this hide. The same call with the panel's own window, at the same moment, then succeeds.
    RecordedWindow other;
    other.name = "other";
    panel.hide_panel_on_blur(other);
    EXPECT_TRUE(other.visible) << "not the panel";
    panel.hide_panel_on_blur(window);
    EXPECT_FALSE(window.visible);
}

TEST_F(StatusPanelTest, AClickStillHidesAHeldPanel) {
    // The flag guards against focus loss only; a click on the icon is a deliberate hide.
    held = true;
    panel.show_status_panel(icon);
    EXPECT_FALSE(window.visible);
}

TEST_F(StatusPanelTest, ShowWithoutRectangleGoesToTheCornerEvenWhenVisible) {
    // The window starts out visible, yet without a rectangle the call does not toggle: it places,
    // shows and focuses again.
    panel.show_status_panel(std::nullopt);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"resize", "move", "show", "focus"}));
    EXPECT_EQ(window.position, (PanelPosition{968, 8}));
    ASSERT_TRUE(panel.shown_at().get());
}

TEST_F(StatusPanelTest, PlacementIsSkippedWithoutSizeOrMonitor) {
    window.visible = false;
    // Without a wanted size nothing can be computed, so both resize and move are left out, but the
    // panel still opens.
    window.size.reset();
    panel.show_status_panel(icon);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "focus"}));
    window.size = PanelSize{300, 400};
    // Without a work area the size is still applied; the corner cannot be located, so the move is
    // missing.
    window.area.reset();
    window.calls.clear();
    panel.show_status_panel(std::nullopt);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"resize", "show", "focus"}));
    EXPECT_EQ(window.resized_to, (PanelSize{300, 400})) << "no work area: the wanted size";
    window.visible = false;
    panel.show_status_panel(icon);  // a rectangle without a monitor is used unclamped
    EXPECT_EQ(window.position, (PanelPosition{979, 805}));
}

TEST_F(StatusPanelTest, TheShowSizesThePanelToTheWorkArea) {
    // An 800 px screen whose bar nobody reserved: the panel shrinks and keeps clear of the icon.
    window.visible = false;
    window.size = PanelSize{720, 820};
    window.area = WorkArea{0, 0, 1280, 800};
    panel.show_status_panel(IconRect{1257, 777, 22, 22});
    // The room ends 6 px above the icon and loses 16 px for the gaps: 777 - 6 - 16 = 755.
    EXPECT_EQ(window.resized_to, (PanelSize{720, 755}));
    EXPECT_EQ(window.position, (PanelPosition{559, 16}));
    panel.show_status_panel(std::nullopt);  // the corner has the whole height less its gaps
    // The rectangle of the earlier click is not carried over: the height is 800 - 16 = 784, not
    // 755.
    EXPECT_EQ(window.resized_to, (PanelSize{720, 784}));
    EXPECT_EQ(window.position, (PanelPosition{548, 8}));
}

TEST_F(StatusPanelTest, NoWindowNoAction) {
    // The lookup now returns null, which both the icon path and the corner path have to accept.
    window_exists = false;
    panel.show_status_panel(icon);
    panel.show_status_panel(std::nullopt);
    EXPECT_TRUE(window.calls.empty());
}

TEST(ElapsedLessThan, ComparesTheTimeSinceTheStamp) {
    auto t = std::chrono::steady_clock::time_point(std::chrono::hours(2));
    // Captures t by reference, so each change of t below is a change of the clock.
    PanelClock clock = [&] { return t; };
    PanelStamp stamp;
    // A stamp that was never set counts as long ago, not as just now. This is why the first focus
    // loss after launch can hide the panel.
    EXPECT_FALSE(elapsed_less_than(stamp, 200'000'000, clock));
    stamp.set(t);
    EXPECT_TRUE(elapsed_less_than(stamp, 200'000'000, clock));
    // One nanosecond short of the limit still counts as less; reaching it exactly does not.
    t += 199'999'999ns;
    EXPECT_TRUE(elapsed_less_than(stamp, 200'000'000, clock));
    t += 1ns;
    EXPECT_FALSE(elapsed_less_than(stamp, 200'000'000, clock));
    t += 1s;  // 1.2 s: the sub-second part is under the limit, the whole seconds are not
    EXPECT_FALSE(elapsed_less_than(stamp, 280'000'000, clock));
}
}  // namespace
