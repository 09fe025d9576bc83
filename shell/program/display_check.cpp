#include "program/display_check.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A local X display (":N" or ":N.S") accepts connections on its socket.
bool local_x_display_answers(const std::string& display) {
    if (display.empty() || display[0] != ':') return true;  // remote or unusual forms: let Qt try
    std::string number = display.substr(1, display.find('.') - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return true;
    const std::string path = "/tmp/.X11-unix/X" + number;
    auto try_connect = [](const std::string& name, bool abstract) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, name.data(), std::min(name.size(), sizeof address.sun_path - 1 - offset));
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
        ::close(fd);
        return ok;
    };
    return try_connect(path, false) || try_connect(path, true);
}
}  // namespace

std::string display_unavailable_reason() {
    const std::string platform = env("QT_QPA_PLATFORM");
    if (!platform.empty() && !platform.starts_with("xcb") && !platform.starts_with("wayland")) return {};
    const std::string display = env("DISPLAY");
    const std::string wayland = env("WAYLAND_DISPLAY");
    if (display.empty() && wayland.empty()) return "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
    if (!wayland.empty() && !platform.starts_with("xcb")) return {};
    if (!local_x_display_answers(display)) return "cannot connect to display " + display;
    return {};
}
