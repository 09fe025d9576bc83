// Publishes the palette a desktop's panel gives the icons in its tray, as
// xfce4-panel does: tray_colors <rrggbb> sets _NET_SYSTEM_TRAY_COLORS on the
// tray host (the foreground; error, warning and success fixed), tray_colors
// none removes it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <xcb/xcb.h>

namespace {
// Asks the X server for the atom's number, creating the atom if the name is new (the 0 means not
// only if it exists). Gives XCB_ATOM_NONE when no reply comes. The reply is allocated by xcb and
// freed here; freeing null is harmless.
xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "none") != 0 && std::strlen(argv[1]) != 6)) {
        std::fprintf(stderr, "usage: tray_colors <rrggbb>|none\n");
        return 2;
    }
    int screen = 0;
    // A null name means $DISPLAY; screen receives the default screen's number, used in the
    // selection name below.
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    // xcb_connect returns an object even on failure, so the error has to be asked for.
    if (xcb_connection_has_error(connection)) return 1;
    // The tray host is whoever owns the selection named after the screen, _NET_SYSTEM_TRAY_S0 for
    // screen 0.
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen))),
        nullptr);
    const xcb_window_t tray = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    if (tray == XCB_WINDOW_NONE) {
        std::fprintf(stderr, "tray_colors: no tray host\n");
        xcb_disconnect(connection);
        return 1;
    }
    const xcb_atom_t colors = atom(connection, "_NET_SYSTEM_TRAY_COLORS");
    xcb_void_cookie_t cookie;
    if (std::strcmp(argv[1], "none") == 0) {
        // The checked variants keep an error for xcb_request_check instead of putting it in the
        // event queue.
        cookie = xcb_delete_property_checked(connection, tray, colors);
    } else {
        const unsigned long rgb = std::strtoul(argv[1], nullptr, 16);
        // Widens 8 bits to 16 by repeating the byte: 0x80 becomes 0x8080 and 0xff becomes 0xffff,
        // so full intensity stays full.
        auto wide = [](unsigned long byte) { return std::uint32_t(byte & 0xff) * 0x101; };
        // Four colours of red, green and blue make the 12 values. For ff8000 the first three are
        // 0xffff, 0x8080 and 0.
        const std::uint32_t values[12] = {wide(rgb >> 16), wide(rgb >> 8), wide(rgb),  // foreground
                                          0xcccc, 0, 0, 0xcccc, 0x9999, 0, 0, 0x9999, 0};  // error, warning, success
        cookie = xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, tray, colors, XCB_ATOM_CARDINAL, 32, 12,
                                             values);
    }
    // Waits until the server has handled the request, so the change is in place before the program
    // exits.
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    if (error) std::fprintf(stderr, "tray_colors: X error %d\n", error->error_code);
    xcb_disconnect(connection);
    return error ? 1 : 0;
}
