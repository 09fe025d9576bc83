// The real program on a private desktop: tray icon, panel, menu, services.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include <csignal>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "text_file.h"

#include "config/config_store.h"
#include "git_sandbox.h"
#include "loopback_client.h"
#include "panel/panel_placement.h"
#include "program_under_test.h"
#include "shell_fixture.h"

namespace {
using namespace std::chrono_literals;

// Where a test leaves what the screen showed, for a person to look at.
std::string screenshot_path(const std::string& name) {
    QDir().mkpath(QUENBY_SCREENSHOT_DIR);
    return std::string(QUENBY_SCREENSHOT_DIR) + "/" + name + ".png";
}

// The default desktop without one of its parts.
ShellFixture::Options without(bool ShellFixture::Options::*part) {
    ShellFixture::Options options;
    options.*part = false;
    return options;
}

class DesktopTrayProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(desktop.failure(), ""); }

    std::string config_path() const { return desktop.path("config/dev.quenbydocs.desktop/config.json"); }
    std::string autostart_path() const { return desktop.path("config/autostart/dev.quenbydocs.desktop.desktop"); }
    void write_config(const Config& config) {
        QDir().mkpath(QString::fromStdString(desktop.path("config/dev.quenbydocs.desktop")));
        save_config(config_path(), config);
    }

    void install_hook(const std::string& folder, const std::string& name, const std::string& script) {
        git.write_file(folder + "/.git/hooks/" + name, script);
        QFile::setPermissions(QString::fromStdString(folder + "/.git/hooks/" + name),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A clone whose hook refuses every commit: its commit cycle fails.
    std::string refusing_clone(const std::string& slug, const std::string& relative) {
        const std::string folder = git.clone(slug, relative);
        install_hook(folder, "pre-commit", "#!/bin/sh\necho refused by hook >&2\nexit 1\n");
        return folder;
    }

    // The program on one project, Wiki, a refusing clone; its panel closed.
    std::unique_ptr<ProgramUnderTest> start_on_a_refusing_wiki() {
        git.make_remote("acme/wiki");
        wiki_ = refusing_clone("acme/wiki", "wiki");
        Config config;
        config.preferences.run_on_startup = false;
        config.projects.push_back({"p-wiki", "Wiki", wiki_, "acme/wiki", false, ""});
        write_config(config);
        auto program = std::make_unique<ProgramUnderTest>(
            desktop, std::vector<std::string>{},
            std::vector<std::pair<std::string, std::string>>{{"QUENBY_REWRITE_CLI", QUENBY_CLI_SCRIPT}});
        if (!program->wait_for_tray_icon() || !program->wait_for_panel(true)) return program;
        desktop.run({QUENBY_CLOSE_REQUEST, program->visible_panel()->id});
        program->wait_for_panel(false);
        return program;
    }
    // An edit in Wiki and Sync Now from the menu: the hook refuses the commit.
    void edit_the_wiki_and_sync(ProgramUnderTest& program) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the worker's first turn takes the Watch
        git.write_file(wiki_ + "/page.md", "# Page\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        program.choose_menu_item(3);
    }
    std::string wiki_;

    GitSandbox git;  // before the desktop: both pin HOME, the desktop's wins
    ShellFixture desktop;

    DesktopTrayProgram() : DesktopTrayProgram(ShellFixture::Options{}) {}
    explicit DesktopTrayProgram(ShellFixture::Options options) : desktop(options) {}
};

TEST_F(DesktopTrayProgram, StartsWithIconPanelAndDesktopEntries) {
    ProgramUnderTest program(desktop);
    auto icon = program.wait_for_tray_icon();
    ASSERT_TRUE(icon) << program.log();
    // trayer at the top right: a real rectangle inside its 24 px bar.
    EXPECT_LT(icon->y + icon->height, ShellFixture::kBarHeight + 1);
    EXPECT_GT(icon->x, ShellFixture::kScreenWidth / 2);
    EXPECT_GT(icon->width, 0);
    ASSERT_TRUE(program.wait_for_panel(true)) << "visible at launch";
    EXPECT_EQ(program.visible_panel()->width, 720);
    EXPECT_EQ(program.visible_panel()->height, 820);

    // No config.json: defaults, so launch at login is switched on; nothing is written.
    EXPECT_NE(read_text_file(autostart_path()).find("Exec=" + std::string(QUENBY_PROGRAM) + "\n"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(config_path())));
    EXPECT_EQ(desktop.run({"xdg-mime", "query", "default", "x-scheme-handler/quenbydocs"}).value_or("<failed>"),
              "quenby-dade-handler.desktop\n");
    std::this_thread::sleep_for(1500ms);  // the page's first paint
    desktop.screenshot(screenshot_path("launch"));
}

TEST_F(DesktopTrayProgram, KeepsTheWebEnginesStartUpReportOutOfTheTerminalUnlessAsked) {
    // An empty QT_LOGGING_RULES holds no rules: the program's default alone.
    for (const std::string rules : {"", "qt.webenginecontext.info=true"}) {
        ProgramUnderTest program(desktop, {}, {{"QT_LOGGING_RULES", rules}});
        ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
        ASSERT_TRUE(program.wait_for_panel(true)) << program.log();
        EXPECT_EQ(program.log().find("qt.webenginecontext:") != std::string::npos, !rules.empty())
            << rules << "\n" << program.log();
    }
}

TEST_F(DesktopTrayProgram, TheIconComesBeforeTheWebEngineStarts) {
    // The web engine reports its start once its first profile is made.
    ProgramUnderTest program(desktop, {},
                             {{"QT_LOGGING_RULES", "qt.webenginecontext.info=true;quenby.shell.startup.info=true"}});
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
    ASSERT_TRUE(program.wait_for_panel(true));
    const std::string log = program.log();
    const auto icon = log.find("tray icon shown"), engine = log.find("qt.webenginecontext:");
    ASSERT_NE(icon, std::string::npos) << log;
    ASSERT_NE(engine, std::string::npos) << log;
    EXPECT_LT(icon, engine) << log;
}

TEST_F(DesktopTrayProgram, ClicksToggleThePanelBesideTheIcon) {
    ProgramUnderTest program(desktop);
    auto icon = program.wait_for_tray_icon();
    ASSERT_TRUE(icon) << program.log();
    ASSERT_TRUE(program.wait_for_panel(true));

    program.click_icon(1);  // visible, and no window manager moves the focus: the click hides it
    ASSERT_TRUE(program.wait_for_panel(false));
    // The hide took the focus, which stamps a hide on focus loss: a click within 280 ms is ignored.
    std::this_thread::sleep_for(400ms);
    program.click_icon(1);
    ASSERT_TRUE(program.wait_for_panel(true));
    // No window manager publishes a work area, so it is the whole screen.
    auto expected = place_panel(IconRect{double(icon->x), double(icon->y), double(icon->width), double(icon->height)},
                                PanelSize{720, 820}, WorkArea{0, 0, ShellFixture::kScreenWidth, ShellFixture::kScreenHeight});
    std::this_thread::sleep_for(300ms);
    auto panel = program.visible_panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->x, expected.position->x);
    EXPECT_EQ(panel->y, expected.position->y);
    EXPECT_EQ(panel->y, icon->y + icon->height + 6);
    desktop.screenshot(screenshot_path("beside-icon"));

    std::this_thread::sleep_for(400ms);
    program.click_icon(1);
    EXPECT_TRUE(program.wait_for_panel(false));
}

TEST_F(DesktopTrayProgram, TheToggleActsOnTheButtonsRelease) {
    ProgramUnderTest program(desktop);
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
    ASSERT_TRUE(program.wait_for_panel(true));
    desktop.run({QUENBY_CLOSE_REQUEST, program.visible_panel()->id});
    ASSERT_TRUE(program.wait_for_panel(false));
    std::this_thread::sleep_for(400ms);  // past the guard after the hide's focus loss

    program.press_icon(1);
    EXPECT_FALSE(program.wait_for_panel(true, 700ms)) << "shown while the button is held";
    program.release_icon(1);
    EXPECT_TRUE(program.wait_for_panel(true));

    std::this_thread::sleep_for(400ms);
    program.press_icon(1);
    EXPECT_FALSE(program.wait_for_panel(false, 700ms)) << "hidden while the button is held";
    program.release_icon(1);
    EXPECT_TRUE(program.wait_for_panel(false));
}

// Where Show Status puts the panel: the work area's top-right corner, clear
// of the icon's bar, which no window manager reserved here.
PanelPlacement corner_placement(const XWindow& icon, int screen_height) {
    return place_panel(std::nullopt, PanelSize{720, 820}, WorkArea{0, 0, ShellFixture::kScreenWidth, std::uint32_t(screen_height)},
                       IconRect{double(icon.x), double(icon.y), double(icon.width), double(icon.height)});
}

// An 800 px screen, the bar at its top or bottom edge, no window manager to
// reserve it: the panel fits the screen and keeps clear of the icon.
TEST(DesktopTrayProgramOnASmallScreen, FitsTheScreenBesideTheIcon) {
    constexpr int kHeight = 800;
    for (const std::string edge : {"top", "bottom"}) {
        SCOPED_TRACE(edge);
        ShellFixture::Options options;
        options.screen_height = kHeight;
        options.tray_edge = edge;
        ShellFixture desktop(options);
        ASSERT_EQ(desktop.failure(), "");
        ProgramUnderTest program(desktop);
        auto icon = program.wait_for_tray_icon();
        ASSERT_TRUE(icon) << program.log();
        ASSERT_TRUE(program.wait_for_panel(true));
        auto launched = program.visible_panel();
        EXPECT_EQ(launched->width, 720);
        EXPECT_EQ(launched->height, kHeight - 2 * 8) << "at launch, within the screen";
        desktop.run({QUENBY_CLOSE_REQUEST, launched->id});
        ASSERT_TRUE(program.wait_for_panel(false));

        std::this_thread::sleep_for(400ms);
        program.click_icon(1);
        ASSERT_TRUE(program.wait_for_panel(true));
        std::this_thread::sleep_for(300ms);
        auto beside = program.visible_panel();
        ASSERT_TRUE(beside);
        const PanelPlacement expected =
            place_panel(IconRect{double(icon->x), double(icon->y), double(icon->width), double(icon->height)},
                        PanelSize{720, 820}, WorkArea{0, 0, ShellFixture::kScreenWidth, kHeight});
        EXPECT_EQ(beside->x, expected.position->x);
        EXPECT_EQ(beside->y, expected.position->y);
        EXPECT_EQ(beside->width, int(expected.size.width));
        EXPECT_EQ(beside->height, int(expected.size.height));
        if (edge == "top") EXPECT_EQ(beside->y, icon->y + icon->height + 6);
        else EXPECT_EQ(beside->y + beside->height + 6, icon->y) << "above the icon, not over it";
        EXPECT_GE(beside->y, 0);
        EXPECT_LE(beside->y + beside->height, kHeight);
        desktop.screenshot(screenshot_path("small-screen-" + edge));

        program.choose_menu_item(1);  // Show Status: the corner, clear of the icon's bar
        std::this_thread::sleep_for(300ms);
        auto corner = program.visible_panel();
        ASSERT_TRUE(corner);
        const PanelPlacement in_corner = corner_placement(*icon, kHeight);
        EXPECT_EQ(corner->x, in_corner.position->x);
        EXPECT_EQ(corner->y, in_corner.position->y);
        EXPECT_EQ(corner->height, int(in_corner.size.height));
        if (edge == "top") EXPECT_EQ(corner->y, icon->y + icon->height + 6 + 8) << "below the icon, not over it";
        else EXPECT_EQ(corner->y + corner->height + 6 + 8, icon->y) << "above the icon, not over it";
        desktop.screenshot(screenshot_path("small-screen-corner-" + edge));
    }
}

// The bolt as the tray shows it: the colour at the middle of the icon on screen,
// from screenshots until `wanted` holds or 10 s have passed.
QColor icon_middle_once(const ShellFixture& desktop, const XWindow& icon, const std::string& shot,
                        const std::function<bool(const QColor&)>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    QColor seen;
    while (std::chrono::steady_clock::now() < deadline) {
        if (desktop.screenshot(shot))
            seen = QImage(QString::fromStdString(shot)).pixelColor(icon.x + icon.width / 2, icon.y + icon.height / 2);
        if (seen.isValid() && wanted(seen)) break;
        std::this_thread::sleep_for(200ms);
    }
    return seen;
}

bool is_light(const QColor& colour) { return colour.lightness() > 200; }
bool is_dark(const QColor& colour) { return colour.lightness() < 60; }

// trayer's bar tinted dark or light, with the colours a desktop's panel
// publishes for its icons (as xfce4-panel does), before the start or later.
TEST(DesktopTrayGlyph, TheBoltIsReadableOnADarkAndOnALightPanel) {
    {
        ShellFixture::Options options;
        options.tray_tint = "0x202020";
        ShellFixture desktop(options);
        ASSERT_EQ(desktop.failure(), "");
        ProgramUnderTest program(desktop);
        auto icon = program.wait_for_tray_icon();
        ASSERT_TRUE(icon) << program.log();
        // Nothing published: the application's light palette gives the black bolt.
        const QColor before = icon_middle_once(desktop, *icon, screenshot_path("tray-dark-panel-unpublished"), is_dark);
        EXPECT_TRUE(is_dark(before)) << before.name().toStdString();
        ASSERT_TRUE(desktop.run({QUENBY_TRAY_COLORS, "eeeeec"}));
        const QColor after = icon_middle_once(desktop, *icon, screenshot_path("tray-dark-panel"), is_light);
        EXPECT_TRUE(is_light(after)) << "the panel's light text colour, published while running: "
                                     << after.name().toStdString();
    }
    {
        ShellFixture::Options options;
        options.tray_tint = "0xf0f0f0";
        ShellFixture desktop(options);
        ASSERT_EQ(desktop.failure(), "");
        ASSERT_TRUE(desktop.run({QUENBY_TRAY_COLORS, "2e3436"}));
        ProgramUnderTest program(desktop);
        auto icon = program.wait_for_tray_icon();
        ASSERT_TRUE(icon) << program.log();
        const QColor shown = icon_middle_once(desktop, *icon, screenshot_path("tray-light-panel"), is_dark);
        EXPECT_TRUE(is_dark(shown)) << shown.name().toStdString();
    }
}

TEST_F(DesktopTrayProgram, CloseRequestHidesAndQuitEndsWithZero) {
    ProgramUnderTest program(desktop);
    auto icon = program.wait_for_tray_icon();
    ASSERT_TRUE(icon) << program.log();
    ASSERT_TRUE(program.wait_for_panel(true));
    auto panel = program.visible_panel();
    desktop.run({QUENBY_CLOSE_REQUEST, panel->id});
    EXPECT_TRUE(program.wait_for_panel(false));
    EXPECT_FALSE(program.process().wait_for_exit(500ms)) << "a close request never ends the program";

    program.choose_menu_item(1);  // Show Status: the work area's top-right corner
    ASSERT_TRUE(program.wait_for_panel(true));
    std::this_thread::sleep_for(300ms);
    auto corner = program.visible_panel();
    EXPECT_EQ(corner->x, ShellFixture::kScreenWidth - 720 - 12);
    EXPECT_EQ(corner->y, corner_placement(*icon, ShellFixture::kScreenHeight).position->y);
    EXPECT_GT(corner->y, icon->y + icon->height) << "clear of the icon";

    program.choose_menu_item(6);  // Quit
    EXPECT_EQ(program.process().wait_for_exit(10s), 0) << program.log();
}

TEST_F(DesktopTrayProgram, FocusLossHidesThePanel) {
    ProgramUnderTest program(desktop);
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
    ASSERT_TRUE(program.wait_for_panel(true));
    auto panel = program.visible_panel();
    desktop.run({"xdotool", "windowfocus", "--sync", panel->id});
    std::this_thread::sleep_for(300ms);
    // The first focus loss after launch hides at once: no show was stamped yet.
    auto tray_host = desktop.run({"xdotool", "search", "--classname", "panel"});
    ASSERT_TRUE(tray_host);
    const std::string host_window = tray_host->substr(0, tray_host->find('\n'));
    desktop.run({"xdotool", "windowfocus", host_window});
    EXPECT_TRUE(program.wait_for_panel(false));

    program.choose_menu_item(1);  // Show Status focuses it again
    ASSERT_TRUE(program.wait_for_panel(true));
    std::this_thread::sleep_for(500ms);
    desktop.run({"xdotool", "windowfocus", host_window});
    EXPECT_TRUE(program.wait_for_panel(false));
}

TEST_F(DesktopTrayProgram, RunOnStartupFalseLeavesAnExistingEntryAlone) {
    Config config;
    config.preferences.run_on_startup = false;
    write_config(config);
    QDir().mkpath(QString::fromStdString(desktop.path("config/autostart")));
    std::ofstream(autostart_path()) << "[Desktop Entry]\nExec=/old/path\n";
    ProgramUnderTest program(desktop);
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
    EXPECT_EQ(read_text_file(autostart_path()), "[Desktop Entry]\nExec=/old/path\n");
}

// Waits until `git log` of `folder`'s remote branch names `message`.
bool wait_for_remote_commit(GitSandbox& git, const std::string& remote, const std::string& message,
                            std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (git.git(remote, {"log", "--format=%s", "main"}).text.find(message) != std::string::npos) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

TEST_F(DesktopTrayProgram, StartsTwoLinkedProjectsAndSyncNowCommitsBeforeTheDebounce) {
    const std::string docs_remote = git.make_remote("acme/docs");
    const std::string docs = git.clone("acme/docs", "docs");
    git.commit_file(docs, ".quenby/_history.json", "[]\n", "history");
    git.git_ok(docs, {"push"});
    git.write_file(docs + "/.quenby/_history.json", "local change");
    const std::string wiki_remote = git.make_remote("acme/wiki");
    const std::string wiki = refusing_clone("acme/wiki", "wiki");

    Config config;
    config.preferences.run_on_startup = false;
    config.projects.push_back({"p-docs", "Docs", docs, "acme/docs", false, "c-docs"});
    config.projects.push_back({"p-none", "Unlinked", "", "acme/none", false, ""});
    config.projects.push_back({"p-wiki", "Wiki", wiki, "acme/wiki", false, "c-wiki"});
    write_config(config);

    ProgramUnderTest program(desktop, {}, {{"QUENBY_REWRITE_CLI", QUENBY_CLI_SCRIPT}});
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
    // Before the icon: the history file is back at HEAD and the ignore block is pushed.
    EXPECT_EQ(read_text_file(docs + "/.quenby/_history.json"), "[]\n");
    EXPECT_NE(git.git(docs_remote, {"show", "main:.gitignore"}).text.find("# "), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(autostart_path())));

    std::this_thread::sleep_for(1500ms);  // the worker's first turn takes the Watch messages
    git.write_file(docs + "/guide.md", "# Guide\n");
    git.write_file(wiki + "/page.md", "# Page\n");
    std::this_thread::sleep_for(1500ms);
    program.choose_menu_item(3);  // Sync Now; the debounce is five minutes
    EXPECT_TRUE(wait_for_remote_commit(git, docs_remote, "quenby: sync local edits", 30s)) << program.log();

    // The failed cycle of the other project reaches the session's notification server.
    ASSERT_TRUE(desktop.wait_for_notifications(1, 30s)) << program.log();
    bool found = false;
    for (const auto& call : desktop.notifications()) {
        EXPECT_EQ(call["summary"], "Quenby Dade");
        EXPECT_EQ(call["app_name"], "Quenby Dade");
        if (call["body"].get<std::string>().starts_with("Wiki: ")) found = true;
    }
    EXPECT_TRUE(found) << desktop.notifications().size();
    EXPECT_EQ(git.git(wiki_remote, {"log", "--format=%s", "main"}).text.find("quenby: sync"), std::string::npos);
}

TEST_F(DesktopTrayProgram, TheMenusFirstLineSaysWhatTheProjectsNeed) {
    auto started = start_on_a_refusing_wiki();
    ProgramUnderTest& program = *started;
    const auto icon = program.wait_for_tray_icon();
    ASSERT_TRUE(icon) << program.log();
    ASSERT_FALSE(program.visible_panel());
    auto screenshot_of_menu = [&](const std::string& name) {
        program.click_icon(3);
        std::this_thread::sleep_for(700ms);
        desktop.screenshot(screenshot_path(name));
        desktop.run({"xdotool", "key", "Escape"});
        std::this_thread::sleep_for(300ms);
    };
    screenshot_of_menu("menu-all-synced");

    edit_the_wiki_and_sync(program);
    ASSERT_TRUE(desktop.wait_for_notifications(1, 30s)) << program.log();
    std::this_thread::sleep_for(500ms);
    screenshot_of_menu("menu-needs-attention");
    // The pointer coming to rest on the icon: its tooltip says the same.
    desktop.run({"xdotool", "mousemove", "600", "400"});
    std::this_thread::sleep_for(300ms);
    for (int step : {6, 4, 3})
        desktop.run({"xdotool", "mousemove", std::to_string(icon->x + icon->width / step),
                     std::to_string(icon->y + icon->height / 2)});
    std::this_thread::sleep_for(2500ms);
    desktop.screenshot(screenshot_path("tooltip-needs-attention"));
}

TEST_F(DesktopTrayProgram, ABrokenConfigJsonIsToldInOneNotification) {
    QDir().mkpath(QString::fromStdString(desktop.path("config/dev.quenbydocs.desktop")));
    const std::string broken = "{\n  \"preferences\": {},\n  \"projects\": [,]\n}\n";
    std::ofstream(config_path()) << broken;
    ProgramUnderTest program(desktop);
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
    ASSERT_TRUE(desktop.wait_for_notifications(1, 20s)) << program.log();
    std::this_thread::sleep_for(1s);
    const auto calls = desktop.notifications();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["summary"], "Quenby Dade");
    EXPECT_EQ(calls[0]["body"], "Could not read " + config_path() +
                                    " (parse error at line 3, column 16: syntax error while parsing value - unexpected "
                                    "','; expected '[', '{', or a literal); it will be kept aside as " +
                                    config_path() + ".unreadable at the first save.");
    EXPECT_EQ(read_text_file(config_path()), broken) << "kept until the first save";
}

// Waits until the page's bridge answers; then its value of `expression`.
std::optional<std::string> eval_when_ready(ProgramUnderTest& program, const std::string& expression) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (program.eval_in_page("typeof window.__QUENBY__") == "\"object\"") return program.eval_in_page(expression);
        std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
}

constexpr const char* kRecordEvents =
    "(window.__seen = [], await Promise.all(['open-settings', 'desktop-auth-code'].map((name) =>"
    " window.__QUENBY__.listen(name, (message) => window.__seen.push(message)))), true)";

TEST_F(DesktopTrayProgram, PreferencesShowsThePanelAndOpensTheSettings) {
    ProgramUnderTest program(desktop, {}, {}, true);
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
    ASSERT_EQ(eval_when_ready(program, kRecordEvents), "true") << program.log();
    EXPECT_EQ(program.eval_in_page("await window.__QUENBY__.call('deep-link', 'get_current')"), "null");
    desktop.run({QUENBY_CLOSE_REQUEST, program.visible_panel()->id});
    ASSERT_TRUE(program.wait_for_panel(false));

    program.choose_menu_item(4);  // Preferences
    // On a loaded machine the menu may take its keys only after they were
    // sent; then the menu is chosen from again.
    if (!program.wait_for_panel(true)) program.choose_menu_item(4);
    ASSERT_TRUE(program.wait_for_panel(true));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(program.visible_panel()->x, ShellFixture::kScreenWidth - 720 - 12);
    auto seen = program.eval_in_page("window.__seen.map((m) => [m.event, m.payload])");
    EXPECT_EQ(seen, "[[\"open-settings\",null]]");
}

TEST_F(DesktopTrayProgram, TheLaunchLinkIsTheDeepLinkOfGetCurrent) {
    ProgramUnderTest program(desktop, {"quenbydocs://auth?code=abc"}, {}, true);
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
    EXPECT_EQ(eval_when_ready(program, "await window.__QUENBY__.call('deep-link', 'get_current')"),
              "[\"quenbydocs://auth?code=abc\"]");
}

TEST_F(DesktopTrayProgram, BrowserSignInReturnsThroughTheLoopbackCallback) {
    ProgramUnderTest program(desktop, {}, {}, true);
    auto icon = program.wait_for_tray_icon();
    ASSERT_TRUE(icon) << program.log();
    ASSERT_EQ(eval_when_ready(program, kRecordEvents), "true") << program.log();
    auto callback = program.eval_in_page("await window.__QUENBY__.invoke('begin_desktop_auth')");
    ASSERT_TRUE(callback);
    const std::string prefix = "\"http://127.0.0.1:";
    ASSERT_TRUE(callback->starts_with(prefix) && callback->ends_with("/callback\"")) << *callback;
    const int port = std::stoi(callback->substr(prefix.size()));
    desktop.run({QUENBY_CLOSE_REQUEST, program.visible_panel()->id});
    ASSERT_TRUE(program.wait_for_panel(false));

    // A spare connection stays open and a code in a header is refused; neither uses the listener up.
    const int spare = connect_loopback(port);
    const std::string refused = exchange_loopback(port, "GET /callback HTTP/1.1\r\nCookie: code=evil\r\n\r\n");
    EXPECT_TRUE(refused.starts_with("HTTP/1.1 400 ")) << refused;
    const std::string answer =
        exchange_loopback(port, "GET /callback?state=s&code=xyz789 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    if (spare >= 0) ::close(spare);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_TRUE(answer.ends_with("return to Quenby Dade.</p>")) << answer;
    ASSERT_TRUE(program.wait_for_panel(true)) << "the panel comes forward";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(program.visible_panel()->y, corner_placement(*icon, ShellFixture::kScreenHeight).position->y);
    auto seen = program.eval_in_page("window.__seen.map((m) => [m.event, m.payload])");
    EXPECT_EQ(seen, "[[\"desktop-auth-code\",\"xyz789\"]]");
}

TEST_F(DesktopTrayProgram, QuitLetsAPushInProgressFinish) {
    const std::string remote = git.make_remote("acme/docs");
    const std::string docs = git.clone("acme/docs", "docs");
    install_hook(docs, "pre-push", "#!/bin/sh\nsleep 3\n");
    Config config;
    config.preferences.run_on_startup = false;
    config.projects.push_back({"p-docs", "Docs", docs, "acme/docs", false, ""});
    write_config(config);
    ProgramUnderTest program(desktop, {}, {{"QUENBY_REWRITE_CLI", QUENBY_CLI_SCRIPT}});
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
    std::this_thread::sleep_for(1500ms);
    git.write_file(docs + "/guide.md", "# Guide\n");
    std::this_thread::sleep_for(1500ms);
    program.choose_menu_item(3);  // Sync Now
    // Quit while the push waits in its hook.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (git.git(docs, {"log", "--format=%s", "-1"}).text.find("quenby: sync") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(git.git(remote, {"log", "--format=%s", "main"}).text.find("quenby: sync"), std::string::npos)
        << "the push is still in its hook";
    program.choose_menu_item(6);
    EXPECT_EQ(program.process().wait_for_exit(20s), 0) << program.log();
    EXPECT_NE(git.git(remote, {"log", "--format=%s", "main"}).text.find("quenby: sync local edits"), std::string::npos);
    EXPECT_EQ(git.git_ok(docs, {"status", "--porcelain"}), "");
}

// A remote that answers the sync's fetch in `folder` only once released: its
// upload-pack waits for a file, and says when it was reached. The background
// fetch (git fetch --prune) passes, so it cannot race the released fetch for
// the remote-tracking ref.
class HeldRemote {
public:
    HeldRemote(GitSandbox& git, ShellFixture& desktop, const std::string& folder)
        : reached_(desktop.path("upload-pack-reached")), release_(desktop.path("upload-pack-release")) {
        const std::string script = desktop.path("held-upload-pack");
        // Its parent is the git fetch that wants the remote's objects.
        git.write_file(script, R"sh(#!/bin/sh
case "$(tr '\000' ' ' < /proc/$PPID/cmdline)" in
*--prune*) ;;
*) touch ')sh" + reached_ + R"sh('
   while [ ! -e ')sh" + release_ + R"sh(' ]; do sleep 0.1; done;;
esac
exec git-upload-pack "$@"
)sh");
        QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        git.git_ok(folder, {"config", "remote.origin.uploadpack", script});
    }
    ~HeldRemote() { release(); }
    bool wait_until_reached() const {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!QFile::exists(QString::fromStdString(reached_)))
            if (std::chrono::steady_clock::now() > deadline) return false;
            else std::this_thread::sleep_for(50ms);
        return true;
    }
    void release() const { std::ofstream{release_}; }

private:
    std::string reached_;
    std::string release_;
};

TEST_F(DesktopTrayProgram, APanelSyncLeavesTheTrayAndQuickCommandsAnsweringAndQuitLetsItsFetchFinish) {
    const std::string remote = git.make_remote("acme/docs");
    const std::string docs = git.clone("acme/docs", "docs");
    git.push_upstream_commit("acme/docs", "team.md", "# From the team\n");
    HeldRemote held(git, desktop, docs);
    Config config;
    config.preferences.run_on_startup = false;
    config.projects.push_back({"p-docs", "Docs", docs, "acme/docs", false, ""});
    write_config(config);
    ProgramUnderTest program(desktop, {}, {{"QUENBY_REWRITE_CLI", QUENBY_CLI_SCRIPT}}, true);
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
    // Sent once the probe has let go of the page: git children inherit the
    // program's DevTools socket, and a probe closing while one runs waits 30 s.
    ASSERT_EQ(eval_when_ready(program, "(setTimeout(() => window.__QUENBY__.invoke('sync_now'), 1000), true)"), "true")
        << program.log();
    ASSERT_TRUE(held.wait_until_reached()) << program.log();

    // The pull is held at the remote: a quick command, the menu and Quit are answered meanwhile.
    EXPECT_EQ(program.eval_in_page("(await window.__QUENBY__.invoke('get_preferences')).sync_mode"), "\"auto\"");
    program.choose_menu_item(6);  // Quit: the icon goes at once
    auto icon_shown = [&] {
        const std::vector<XWindow> shown = program.visible_windows();
        return std::any_of(shown.begin(), shown.end(), [](const XWindow& w) { return w.width <= 64 && w.height <= 64; });
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (icon_shown() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(icon_shown()) << "Quit was not taken while the pull ran";
    EXPECT_FALSE(program.process().wait_for_exit(0ms)) << "Quit waits for the pull";

    held.release();
    EXPECT_EQ(program.process().wait_for_exit(20s), 0) << program.log();
    // The running fetch finished; the rebase after it was not started, and nothing is left half done.
    EXPECT_EQ(git.git_ok(docs, {"rev-parse", "origin/main"}), git.git_ok(remote, {"rev-parse", "main"}));
    EXPECT_EQ(git.git_ok(docs, {"status", "--porcelain"}), "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(docs + "/.git/rebase-merge")));
}

TEST_F(DesktopTrayProgram, TheFolderPickerAnswersTheChosenFolderOrNull) {
    const std::string chosen = desktop.path("picked folder");
    QDir().mkpath(QString::fromStdString(chosen));
    ProgramUnderTest program(desktop, {}, {}, true);
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
    ASSERT_EQ(eval_when_ready(program, "true"), "true") << program.log();
    auto pick = [&](const std::vector<std::string>& keys) {
        std::optional<std::string> answer;
        std::thread page([&] {
            answer = program.eval_in_page("await window.__QUENBY__.call('dialog', 'open', {directory: true, multiple: false})");
        });
        // The dialog is a window of its own beside the panel and the icon.
        std::optional<XWindow> dialog;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!dialog && std::chrono::steady_clock::now() < deadline) {
            for (const XWindow& w : program.visible_windows())
                if (w.width > 64 && !program.is_panel(w)) dialog = w;
            std::this_thread::sleep_for(100ms);
        }
        if (dialog) {
            std::this_thread::sleep_for(500ms);
            desktop.run({"xdotool", "windowfocus", "--sync", dialog->id});
            std::vector<std::string> typing = {"xdotool", "key", "--delay", "50"};
            typing.insert(typing.end(), keys.begin(), keys.end());
            desktop.run(typing);
        }
        page.join();
        return answer;
    };
    EXPECT_EQ(pick({"Escape"}), "null") << "cancelled";
    std::vector<std::string> keys = {"ctrl+a"};
    for (char c : chosen) keys.push_back(c == ' ' ? "space" : c == '/' ? "slash" : c == '-' ? "minus" : c == '.' ? "period" : c == '_' ? "underscore" : std::string(1, c));
    keys.push_back("Return");
    EXPECT_EQ(pick(keys), "\"" + chosen + "\"");
}

// The desktop's handlers for folders and web addresses are recorders: each
// writes the one argument it was started with as a line of `record`.
void install_recording_handlers(ShellFixture& desktop, const std::string& record) {
    const std::string script = desktop.path("record-open");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record << "'\n";
    QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(QString::fromStdString(desktop.path("data/applications")));
    std::ofstream(desktop.path("data/applications/folder-recorder.desktop"))
        << "[Desktop Entry]\nType=Application\nName=Folders\nExec=" << script << " %f\nMimeType=inode/directory;\n";
    std::ofstream(desktop.path("data/applications/web-recorder.desktop"))
        << "[Desktop Entry]\nType=Application\nName=Web\nExec=" << script << " %u\nMimeType=x-scheme-handler/https;\n";
    desktop.run({"xdg-mime", "default", "folder-recorder.desktop", "inode/directory"});
    desktop.run({"xdg-mime", "default", "web-recorder.desktop", "x-scheme-handler/https"});
}

bool wait_for_lines(const std::string& file, std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = read_text_file(file);
        if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= n) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

TEST_F(DesktopTrayProgram, TheMenuOpensTheFirstFolderAndTheWebsiteAsOneLiteralTarget) {
    const std::string record = desktop.path("opened.txt");
    install_recording_handlers(desktop, record);
    const std::string folder = desktop.path("docs a&b %20 ^c |d");
    QDir().mkpath(QString::fromStdString(folder));
    Config config;
    config.preferences.run_on_startup = false;
    config.projects.push_back({"p1", "Docs", folder, "acme/docs", false, ""});
    config.projects.push_back({"p2", "Other", desktop.path("other"), "acme/other", false, ""});
    write_config(config);
    ProgramUnderTest program(desktop);
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();

    program.choose_menu_item(2);  // Open Dade Folder
    ASSERT_TRUE(wait_for_lines(record, 1)) << program.log();
    program.choose_menu_item(5);  // Open Quenby Dade
    ASSERT_TRUE(wait_for_lines(record, 2)) << program.log();
    EXPECT_EQ(read_text_file(record), folder + "\n" + QUENBY_WEB_APP_URL + "\n");
}

class DesktopTrayProgramWithoutNotificationServer : public DesktopTrayProgram {
protected:
    DesktopTrayProgramWithoutNotificationServer() : DesktopTrayProgram(without(&ShellFixture::Options::notification_server)) {}
};

TEST_F(DesktopTrayProgramWithoutNotificationServer, NotificationsFallBackToTheTrayBalloon) {
    auto started = start_on_a_refusing_wiki();
    ProgramUnderTest& program = *started;
    ASSERT_TRUE(program.wait_for_tray_icon()) << program.log();
    ASSERT_FALSE(program.visible_panel());
    edit_the_wiki_and_sync(program);

    // The bus answers that nobody owns the name; the icon's own balloon shows instead.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::optional<XWindow> balloon;
    while (!balloon && std::chrono::steady_clock::now() < deadline) {
        for (const XWindow& w : program.visible_windows())
            if (w.width > 64 && !program.is_panel(w)) balloon = w;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(balloon) << program.log();
    desktop.screenshot(screenshot_path("balloon"));
}

// Every visible tray icon of the program on the display, whichever process shows it.
std::size_t program_icons(const ShellFixture& desktop) {
    auto ids = desktop.run({"xdotool", "search", "--onlyvisible", "--classname", "quenby-dade"});
    std::size_t icons = 0;
    std::istringstream lines(ids.value_or(""));
    for (std::string id; std::getline(lines, id);) {
        const std::string geometry = desktop.run({"xdotool", "getwindowgeometry", "--shell", id}).value_or("");
        auto value = [&](const std::string& key) {
            const std::size_t at = geometry.find("\n" + key + "=");
            return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + key.size() + 2);
        };
        if (value("WIDTH") > 0 && value("WIDTH") <= 64 && value("HEIGHT") <= 64) ++icons;
    }
    return icons;
}

// The page's record of the deep-link event, once it has `n` deliveries.
std::optional<std::string> wait_for_links(ProgramUnderTest& program, std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::optional<std::string> seen;
    while (std::chrono::steady_clock::now() < deadline) {
        seen = program.eval_in_page("window.__links.length >= " + std::to_string(n) + " && window.__links");
        if (seen && *seen != "false") return seen;
        std::this_thread::sleep_for(100ms);
    }
    return seen;
}

constexpr const char* kRecordLinks =
    "(window.__links = [], await window.__QUENBY__.listen('deep-link://new-url',"
    " (message) => window.__links.push(message.payload)), true)";

// One program per user: a later launch hands its links to the running one and
// ends 0 before it builds a window or touches the profile or the folders.
TEST_F(DesktopTrayProgram, ALaterLaunchHandsItsLinksToTheRunningProgram) {
    git.make_remote("acme/docs");
    const std::string docs = git.clone("acme/docs", "docs");
    Config config;
    config.preferences.run_on_startup = false;
    config.projects.push_back({"p-docs", "Docs", docs, "acme/docs", false, ""});
    write_config(config);
    ProgramUnderTest first(desktop, {}, {{"QUENBY_REWRITE_CLI", QUENBY_CLI_SCRIPT}}, true);
    ASSERT_TRUE(first.wait_for_tray_icon()) << first.log();
    ASSERT_EQ(eval_when_ready(first, kRecordLinks), "true") << first.log();
    desktop.run({QUENBY_CLOSE_REQUEST, first.visible_panel()->id});
    ASSERT_TRUE(first.wait_for_panel(false));
    // What a second start-up would put back or write.
    git.write_file(docs + "/.quenby/_history.json", "local change");
    const std::string config_before = read_text_file(config_path());

    // As the desktop delivers a link: xdg-open finds the handler the program
    // registered, and waits for it.
    auto opened = ProgramUnderTest::opened_for_link(desktop, "quenbydocs://auth?code=abc");
    EXPECT_EQ(opened->process().wait_for_exit(30s), 0) << opened->log();
    EXPECT_TRUE(first.wait_for_panel(true)) << "the running panel comes forward";
    EXPECT_EQ(wait_for_links(first, 1), "[[\"quenbydocs://auth?code=abc\"]]");

    // Without a link the panel just shows; other words are no links (an unknown option
    // would end the launch with its usage instead).
    desktop.run({QUENBY_CLOSE_REQUEST, first.visible_panel()->id});
    ASSERT_TRUE(first.wait_for_panel(false));
    ProgramUnderTest plain(desktop, {"notes.md"});
    EXPECT_EQ(plain.process().wait_for_exit(30s), 0) << plain.log();
    EXPECT_TRUE(first.wait_for_panel(true));
    ProgramUnderTest two_links(desktop, {"quenbydocs://auth?code=d1", "https://example.test/", "QUENBYDOCS:x"});
    EXPECT_EQ(two_links.process().wait_for_exit(30s), 0) << two_links.log();
    EXPECT_EQ(wait_for_links(first, 2),
              "[[\"quenbydocs://auth?code=abc\"],[\"quenbydocs://auth?code=d1\",\"QUENBYDOCS:x\"]]");

    EXPECT_FALSE(first.process().wait_for_exit(10ms)) << "the first keeps running";
    EXPECT_EQ(program_icons(desktop), 1u);
    EXPECT_EQ(read_text_file(docs + "/.quenby/_history.json"), "local change");
    EXPECT_EQ(read_text_file(config_path()), config_before);
    std::this_thread::sleep_for(500ms);
    desktop.screenshot(screenshot_path("later-launch"));
}

// A program that was killed leaves its socket behind; nobody answers on it,
// so the next start takes it over, and later launches find the new program.
TEST_F(DesktopTrayProgram, ASocketLeftByACrashDoesNotBlockTheNextStart) {
    const std::string socket = desktop.path("runtime/dev.quenbydocs.desktop.instance");
    {
        ProgramUnderTest crashed(desktop);
        ASSERT_TRUE(crashed.wait_for_tray_icon()) << crashed.log();
        ::kill(crashed.process().pid(), SIGKILL);
        EXPECT_EQ(crashed.process().wait_for_exit(10s), 128 + SIGKILL);
    }
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(socket))) << "left behind";

    ProgramUnderTest next(desktop, {}, {}, true);
    ASSERT_TRUE(next.wait_for_tray_icon()) << next.log();
    ASSERT_EQ(eval_when_ready(next, kRecordLinks), "true") << next.log();
    ProgramUnderTest later(desktop, {"quenbydocs://auth?code=after-crash"});
    EXPECT_EQ(later.process().wait_for_exit(30s), 0) << later.log();
    EXPECT_EQ(wait_for_links(next, 1), "[[\"quenbydocs://auth?code=after-crash\"]]");
    EXPECT_EQ(program_icons(desktop), 1u);
}

// Two launches at the same moment decide one after the other: one program.
TEST_F(DesktopTrayProgram, TwoLaunchesAtOnceMakeOneProgram) {
    ProgramUnderTest a(desktop), b(desktop);
    std::optional<int> a_code, b_code;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!a_code && !b_code && std::chrono::steady_clock::now() < deadline) {
        a_code = a.process().wait_for_exit(50ms);
        b_code = b.process().wait_for_exit(50ms);
    }
    ASSERT_TRUE(a_code || b_code) << "one hands over and ends\n" << a.log() << b.log();
    EXPECT_EQ(a_code.value_or(0) + b_code.value_or(0), 0) << a.log() << b.log();
    ProgramUnderTest& running = a_code ? b : a;
    ASSERT_TRUE(running.wait_for_tray_icon()) << running.log();
    EXPECT_FALSE(running.process().wait_for_exit(1s));
    EXPECT_EQ(program_icons(desktop), 1u);
}

class DesktopTrayProgramWithoutTrayHost : public DesktopTrayProgram {
protected:
    DesktopTrayProgramWithoutTrayHost() : DesktopTrayProgram(without(&ShellFixture::Options::tray_host)) {}
};

TEST_F(DesktopTrayProgramWithoutTrayHost, StartsWithThePanelOpen) {
    ProgramUnderTest program(desktop);
    ASSERT_TRUE(program.wait_for_panel(true)) << program.log();
    EXPECT_FALSE(program.process().wait_for_exit(1s)) << program.log();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(autostart_path()))) << "start-up ran to its end";
}

TEST_F(DesktopTrayProgram, WithoutADisplayItSaysSoAndTouchesNothing) {
    git.make_remote("acme/docs");
    const std::string folder = git.clone("acme/docs", "docs");
    git.write_file(folder + "/.quenby/_history.json", "local change");
    Config config;
    config.projects.push_back({"p1", "Docs", folder, "acme/docs", false, ""});
    write_config(config);
    const std::string before = read_text_file(config_path());

    // No display at all, and a display nobody serves.
    for (const std::string display : {"", ":987"}) {
        ProgramUnderTest program(desktop, {}, {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}});
        auto code = program.process().wait_for_exit(10s);
        ASSERT_TRUE(code) << display;
        EXPECT_EQ(*code, 1) << display;
        EXPECT_NE(program.log().find("error while running Quenby Dade"), std::string::npos) << program.log();
    }
    EXPECT_EQ(read_text_file(config_path()), before);
    EXPECT_EQ(read_text_file(folder + "/.quenby/_history.json"), "local change") << "start-up never reached the folders";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(autostart_path())));
}
}  // namespace
