// Sends a window the close request a window manager sends (WM_DELETE_WINDOW):
// close_request <window id>.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace {
// Asks the server for the number behind a name, creating it if needed, and waits for the answer.
// The reply is allocated by xcb and freed here; a failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_request <window id>\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error state has to be asked for.
    if (xcb_connection_has_error(connection)) return 1;
    // Zeroed, so the data words not set below go out as 0.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Declares the data as 32-bit words, which lets the server swap bytes for a client of other
    // byte order.
    event.format = 32;
    // Base 0 accepts both notations: 0x1400003 and 20971523 name the same window.
    event.window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Checked, so the request has reached the server before the connection closes.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char*>(&event)));
    if (error) std::fprintf(stderr, "close_request: X error %d\n", error->error_code);
    xcb_disconnect(connection);
    // A window that no longer exists is reported by the server as an error and ends in exit code
    // 1.
    return error ? 1 : 0;
}
