/*
 * Checks the tray icon inside the test process: the embedded bolt images, the menu with its
 * tooltip, the switch of bolt on a palette change, and the status line. The menu tests build a
 * tray with build_tray and read the resulting QSystemTrayIcon and its actions directly. In the
 * status test, a store on another thread goes through TrayAppHandle to the TrayStatusView, which
 * updates the menu's first row and the tooltip, so the test polls for the result.
 */
#include <fstream>
#include <sstream>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include "text_file.h"

#include "bridge/page_events.h"
#include "desktop/desktop_notifier.h"
#include "desktop_app.h"
#include "page_driver.h"
#include "program/tray_app_handle.h"
#include "recording_app_handle.h"
#include "state/status_report.h"
#include "tray/embedded_icons.h"
#include "tray/tray_icon.h"
#include "tray/tray_status_view.h"

namespace {
TEST(TrayIcon, TheBuiltInBoltsDecodeToBlackAndToWhiteOnTransparent) {
    const RgbaImage dark = load_tray_icon(), light = load_tray_icon(TrayGlyph::Light);
    for (const auto& [image, grey] : {std::pair{&dark, 0}, std::pair{&light, 255}}) {
        SCOPED_TRACE(grey);
        ASSERT_EQ(image->width, 72);
        ASSERT_EQ(image->height, 72);
        // Four bytes per pixel: 72 * 72 * 4 = 20736.
        ASSERT_EQ(image->bytes.size(), 20736u);
        // The bounds start outside the image, so the first pixel that is not fully transparent
        // replaces all four.
        int opaque = 0, partial = 0, min_x = 72, max_x = -1, min_y = 72, max_y = -1;
        for (int y = 0; y < 72; ++y) {
            for (int x = 0; x < 72; ++x) {
                // Rows follow each other without padding: pixel (36, 36) starts at byte (36 * 72 +
                // 36) * 4 = 10512.
                const std::uint8_t* p = &image->bytes[(y * 72 + x) * 4];
                // The same shape in both: the alpha of every pixel is the dark bolt's.
                EXPECT_EQ(p[3], dark.bytes[(y * 72 + x) * 4 + 3]);
                // The colour bytes of a fully transparent pixel are left unchecked, and it does
                // not widen the bounds.
                if (p[3] == 0) continue;
                EXPECT_TRUE(p[0] == grey && p[1] == grey && p[2] == grey) << x << "," << y;
                (p[3] == 255 ? opaque : partial)++;
                min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                min_y = std::min(min_y, y), max_y = std::max(max_y, y);
            }
        }
        EXPECT_GT(opaque, 300);
        EXPECT_GT(partial, 100);
        // The bounds are inclusive: columns 21 to 52 and rows 7 to 63 make a shape 32 pixels wide
        // and 57 high.
        EXPECT_EQ((std::vector<int>{min_x, max_x, min_y, max_y}), (std::vector<int>{21, 52, 7, 63}));
    }
}

// The comparison is byte for byte, so a PNG encoded anew with the same pixels also fails until the
// embedded copy matches.
TEST(TrayIcon, EmbeddedImagesAreTheCommittedFiles) {
    auto file = [](const char* name) { return read_text_file(std::string(QUENBY_ICONS_DIR) + "/" + name); };
    EXPECT_EQ(std::string(tray_icon_png()), file("tray-72x72.png"));
    EXPECT_EQ(std::string(tray_icon_light_png()), file("tray-light-72x72.png"));
    EXPECT_EQ(std::string(app_icon_png()), file("128x128.png"));
}

TEST(DesktopTrayMenu, HasTheSevenItemsInOrder) {
    // Qt needs its application object before any widget such as the menu is made.
    desktop_application();
    QObject owner;
    std::vector<std::string> chosen;
    auto built = build_tray(&owner, {[](const std::optional<IconRect>&) {}, [&](const std::string& id) { chosen.push_back(id); }});
    ASSERT_TRUE(built.ok());
    QSystemTrayIcon* icon = *built.value;
    EXPECT_EQ(icon->toolTip().toStdString(), "Quenby Dade\nAll synced");
    std::vector<std::string> rows;
    for (QAction* action : icon->contextMenu()->actions()) {
        if (action->isSeparator()) {
            rows.push_back("---");
            continue;
        }
        rows.push_back(action->objectName().toStdString() + "|" + action->text().toStdString() + "|" +
                       (action->isEnabled() ? "on" : "off"));
        // Triggering a disabled QAction emits nothing, so the status row appears in rows but not
        // in chosen.
        action->trigger();
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"status|All synced|off", "---", "show|Show Status|on",
                                              "open-folder|Open Dade Folder|on", "sync|Sync Now|on",
                                              "prefs|Preferences|on", "website|Open Quenby Dade|on", "quit|Quit|on"}));
    EXPECT_EQ(chosen, (std::vector<std::string>{"show", "open-folder", "sync", "prefs", "website", "quit"}))
        << "a disabled item cannot be chosen";
}

// The colour of the bolt's middle as the icon would draw it.
QColor bolt_colour(const QSystemTrayIcon& icon) { return icon.icon().pixmap(72, 72).toImage().pixelColor(36, 36); }

TEST(DesktopTrayIcon, TheBoltFollowsTheApplicationsPaletteWhileRunning) {
    // No tray host publishes a palette here: the application's decides.
    desktop_application();
    // The palette belongs to the whole process, so it is put back at the end for later tests. The
    // checks made while it is changed are EXPECTs, which do not return early and skip that.
    const QPalette before = QApplication::palette();
    QObject owner;
    auto built = build_tray(&owner, {[](const std::optional<IconRect>&) {}, [](const std::string&) {}});
    ASSERT_TRUE(built.ok());
    QSystemTrayIcon* icon = *built.value;
    QPalette light;
    light.setColor(QPalette::Window, QColor("#efefef"));
    light.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(light);
    // Read right after setPalette without waiting: the new bolt has to be in place when that call
    // returns.
    EXPECT_EQ(bolt_colour(*icon), QColor(Qt::black));

    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor("#2a2e32"));
    dark.setColor(QPalette::WindowText, QColor("#fcfcfc"));
    QApplication::setPalette(dark);
    EXPECT_EQ(bolt_colour(*icon), QColor(Qt::white)) << "a theme change while running";
    QApplication::setPalette(light);
    EXPECT_EQ(bolt_colour(*icon), QColor(Qt::black));
    QApplication::setPalette(before);
}

TEST(DesktopTrayMenu, TheStatusLineFollowsStatusesStoredOnOtherThreads) {
    desktop_application();
    QObject owner;
    auto built = build_tray(&owner, {[](const std::optional<IconRect>&) {}, [](const std::string&) {}});
    ASSERT_TRUE(built.ok());
    QSystemTrayIcon* icon = *built.value;
    QAction* status_item = icon->contextMenu()->actions().front();

    Config config;
    config.projects = {Project{"a", "A", "/a", "acme/a", false, ""}, Project{"b", "B", "/b", "acme/b", false, ""}};
    AppState state("/nonexistent/config.json", config, make_channel<SyncMsg>().first);
    // This handle has no link to the view, so the status stored through it can reach the menu only
    // when attach reads the state.
    RecordingAppHandle before_the_tray;
    set_project_status(state, before_the_tray, "a", ProjectState::Syncing, "Committing");
    // Declared before app, whose callback holds a reference to it, so the view is destroyed after
    // app.
    TrayStatusView view;
    PageEvents events;
    DesktopNotifier notifier([] { return nullptr; });
    TrayAppHandle app(events, notifier, "dev.quenbydocs.test", "/bin/true", [&] { view.status_set(); });
    view.attach(icon, &state);
    EXPECT_EQ(status_item->text().toStdString(), "Syncing\u2026") << "what was stored before the tray existed";

    auto store_elsewhere = [&](const char* id, ProjectState to, const char* detail) {
        // The join blocks this thread, so status_set must not wait for it: that would deadlock.
        // The menu can change only once wait_until lets events run.
        std::thread([&] { set_project_status(state, app, id, to, detail); }).join();
    };
    auto shows = [&](const std::string& text) {
        return wait_until([&] {
            return status_item->text().toStdString() == text && icon->toolTip().toStdString() == "Quenby Dade\n" + text;
        });
    };
    // Project a is still Syncing here, so this also shows that a conflict outranks a sync in the
    // summary.
    store_elsewhere("b", ProjectState::Conflict, "CONFLICT (content): Merge conflict in guide.md");
    EXPECT_TRUE(shows("1 project has a conflict")) << status_item->text().toStdString();
    EXPECT_FALSE(status_item->isEnabled());
    // Both projects change before the next check: with b Synced, a's Pending decides the line.
    store_elsewhere("b", ProjectState::Synced, "Pulled");
    store_elsewhere("a", ProjectState::Pending, "Committed (push skipped)");
    EXPECT_TRUE(shows("Edits waiting to be pushed")) << status_item->text().toStdString();

    // Removing a project stores no status; the menu sums up again as it opens.
    store_elsewhere("b", ProjectState::Invalid, "Folder is not a git repository");
    EXPECT_TRUE(shows("1 project needs attention"));
    // Takes out b, the last project, leaving a with its Pending status. The lock is a temporary
    // released at the end of this statement, before the menu sums up.
    state.config.lock()->projects.pop_back();
    // Emitted by hand, so no menu has to open on screen. The handler runs on this thread, and the
    // text is checked without polling.
    Q_EMIT icon->contextMenu()->aboutToShow();
    EXPECT_EQ(status_item->text().toStdString(), "Edits waiting to be pushed");
}
}  // namespace
