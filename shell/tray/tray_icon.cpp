/*
 * Decodes the built-in bolts, builds the tray icon with its menu, and rewrites the status text.
 * build_tray makes one action for each entry of the item table and gives it the entry's id as
 * object name, by which show_tray_status later finds the status line. Clicks and menu choices
 * leave through the handlers passed to build_tray.
 */
#include "tray/tray_icon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QAction>
#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QScreen>

#include "tray/embedded_icons.h"
#include "tray/tray_click.h"
#include "tray/tray_glyph_view.h"
#include "tray/tray_status.h"

namespace {
[[noreturn]] void end_program(const char* text, const QString& error) {
    std::fprintf(stderr, "%s: %s\n", text, error.toLocal8Bit().constData());
    std::exit(1);
}
}  // namespace

RgbaImage load_tray_icon(TrayGlyph glyph) {
    const std::string_view png = glyph == TrayGlyph::Light ? tray_icon_light_png() : tray_icon_png();
    // fromRawData shares the embedded bytes without copying them, so they must stay in place while
    // the reader works.
    QByteArray bytes = QByteArray::fromRawData(png.data(), static_cast<qsizetype>(png.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // Asking for the size first separates an unreadable header from pixels that fail to decode,
    // each with its own message.
    const QSize size = reader.size();
    if (!size.isValid()) end_program("tray icon", reader.errorString());
    QImage frame = reader.read();
    if (frame.isNull()) end_program("tray icon frame", reader.errorString());
    frame = frame.convertToFormat(QImage::Format_RGBA8888);
    RgbaImage image;
    image.width = frame.width();
    image.height = frame.height();
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    image.bytes.resize(row * static_cast<std::size_t>(image.height));
    // A QImage's lines may be longer than their pixels, so rows are copied one by one into a
    // tightly packed buffer: 72 x 72 gives 288 bytes a row, 20736 in all.
    for (int y = 0; y < image.height; ++y) std::memcpy(image.bytes.data() + row * y, frame.constScanLine(y), row);
    return image;
}

QIcon tray_glyph_icon(TrayGlyph glyph) {
    const RgbaImage image = load_tray_icon(glyph);
    const QImage frame(image.bytes.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
    // frame only borrows image.bytes, which end with this function; copy() gives the pixels their
    // own memory.
    return QIcon(QPixmap::fromImage(frame.copy()));
}

const std::vector<TrayMenuItem>& tray_menu_items() {
    // Static, so the items keep their addresses and build_tray can recognise the first one by
    // comparing pointers.
    static const std::vector<TrayMenuItem> items = {
        {"status", "All synced", false},       {"show", "Show Status", true},
        {"open-folder", "Open Dade Folder", true}, {"sync", "Sync Now", true},
        {"prefs", "Preferences", true},        {"website", "Open Quenby Dade", true},
        {"quit", "Quit", true},
    };
    return items;
}

std::optional<IconRect> tray_icon_rect(const QSystemTrayIcon& icon) {
    const QRect rect = icon.geometry();
    if (rect.isEmpty()) return std::nullopt;
    QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    // Qt reports logical pixels: at a ratio of 1.5, an x of 1000 and a width of 24 become 1500 and
    // 36.
    return IconRect{rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio};
}

Result<QSystemTrayIcon*> build_tray(QObject* parent, TrayHandlers handlers) {
    auto* menu = new QMenu();
    QObject::connect(parent, &QObject::destroyed, menu, &QObject::deleteLater);
    for (const TrayMenuItem& item : tray_menu_items()) {
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setObjectName(QString::fromUtf8(item.id));
        action->setEnabled(item.enabled);
        QObject::connect(action, &QAction::triggered, menu,
                         [on_menu = handlers.on_menu, id = std::string(item.id)] { on_menu(id); });
        // As desktop menus set their status line apart from what can be chosen.
        if (&item == &tray_menu_items().front()) menu->addSeparator();
    }

    auto* icon = new QSystemTrayIcon(parent);
    // The icon owns the view, whose constructor sets the image before the icon is shown further
    // down.
    new TrayGlyphView(icon);
    icon->setObjectName("tray");
    icon->setContextMenu(menu);
    // Has to follow setContextMenu, because the status line is reached through the icon's menu.
    show_tray_status(*icon, tray_menu_items().front().text);
    // The rectangle is measured at each click, since the icon may have moved in the meantime.
    show_with_click(*icon, [icon, on_click = handlers.on_click] { on_click(tray_icon_rect(*icon)); });
    return Result<QSystemTrayIcon*>::success(icon);
}

void show_tray_status(QSystemTrayIcon& icon, const std::string& status_text) {
    const QString text = QString::fromStdString(status_text);
    if (QMenu* menu = icon.contextMenu())
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("status")) action->setText(text);
    icon.setToolTip(QString::fromStdString(tray_tooltip(status_text)));
}
