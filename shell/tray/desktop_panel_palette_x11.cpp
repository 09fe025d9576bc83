#include "tray/desktop_panel_palette.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

namespace {
xcb_connection_t* x_connection(void* connection) { return static_cast<xcb_connection_t*>(connection); }

xcb_atom_t intern(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The screen of $DISPLAY (":0.1" is screen 1), as Xlib reads it.
int display_screen_number() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    return dot ? std::atoi(dot + 1) : 0;
}

// Adds `events` to what this client already hears of `window`: Qt listens to
// the same windows (the root, the tray host) on the same connection.
void listen_to(xcb_connection_t* connection, xcb_window_t window, std::uint32_t events) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes) return;
    const std::uint32_t mask = attributes->your_event_mask | events;
    std::free(attributes);
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}
}  // namespace

DesktopPanelPalette::DesktopPanelPalette(QObject* parent) : QObject(parent) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    const int number = display_screen_number();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < number && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return;
    connection_ = connection;
    root_ = screens.data->root;
    selection_atom_ = intern(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(number));
    manager_atom_ = intern(connection, "MANAGER");
    colors_atom_ = intern(connection, "_NET_SYSTEM_TRAY_COLORS");
    // A tray host that starts later announces itself with MANAGER on the root.
    listen_to(connection, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    QCoreApplication::instance()->installNativeEventFilter(this);
    follow_tray_host();
    // Qt sets its own event mask on the tray host when the icon is first shown,
    // which drops ours: listen again once the event loop runs.
    QTimer::singleShot(0, this, [this] { follow_tray_host(); });
}

DesktopPanelPalette::~DesktopPanelPalette() {
    if (connection_) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void DesktopPanelPalette::follow_tray_host() {
    xcb_connection_t* connection = x_connection(connection_);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection_atom_), nullptr);
    tray_host_ = owner ? owner->owner : std::uint32_t(XCB_WINDOW_NONE);
    std::free(owner);
    if (tray_host_ != XCB_WINDOW_NONE)
        listen_to(connection, tray_host_, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    read_foreground();
}

void DesktopPanelPalette::read_foreground() {
    std::optional<QColor> foreground;
    if (tray_host_ != XCB_WINDOW_NONE) {
        xcb_connection_t* connection = x_connection(connection_);
        // Foreground, error, warning and success, each red, green, blue in 16 bits.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, tray_host_, colors_atom_, XCB_ATOM_CARDINAL, 0, 12), nullptr);
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= int(3 * sizeof(std::uint32_t))) {
            const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            foreground = QColor::fromRgba64(static_cast<quint16>(values[0]), static_cast<quint16>(values[1]),
                                            static_cast<quint16>(values[2]));
        }
        std::free(reply);
    }
    if (foreground == foreground_) return;
    foreground_ = foreground;
    Q_EMIT changed();
}

bool DesktopPanelPalette::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->window == tray_host_ && property->atom == colors_atom_) read_foreground();
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // After Qt has handled it too: Qt sets its own event mask on the new tray host.
        if (client->window == root_ && client->type == manager_atom_ && client->data.data32[1] == selection_atom_)
            QTimer::singleShot(0, this, [this] { follow_tray_host(); });
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == tray_host_) {
            tray_host_ = XCB_WINDOW_NONE;
            read_foreground();
        }
        break;
    default:
        break;
    }
    return false;
}
