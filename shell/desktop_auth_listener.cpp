#include "desktop_auth_listener.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "desktop_auth_code.h"

namespace {
constexpr std::size_t kRequestBufferSize = 4096;

std::string os_error_text(int error) {
    return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

std::string build_answer() {
    const std::string body =
        "<!doctype html><meta charset=\"utf-8\"><title>Quenby Dade</title>"
        "<p>Signed in. You can close this tab and return to Quenby Dade.</p>";
    return "HTTP/1.1 200 OK\r\n"
           "Content-Type: text/html; charset=utf-8\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n"
           "Connection: close\r\n"
           "\r\n" + body;
}

void write_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}
}  // namespace

const std::string& desktop_auth_answer() {
    static const std::string answer = build_answer();
    return answer;
}

Result<std::string> begin_desktop_auth(DesktopAuthCodeHandler on_code) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Result<std::string>::failure(os_error_text(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    // The literal loopback address: the callback must never be reachable from another machine.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
        int error = errno;
        ::close(fd);
        return Result<std::string>::failure(os_error_text(error));
    }
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        int error = errno;
        ::close(fd);
        return Result<std::string>::failure(os_error_text(error));
    }
    const unsigned port = ntohs(address.sin_port);
    try {
        std::thread([fd, on_code = std::move(on_code)] { desktop_auth_callback_listener(fd, on_code); }).detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
        std::abort();
    }
    return Result<std::string>::success("http://127.0.0.1:" + std::to_string(port) + "/callback");
}

void desktop_auth_callback_listener(int listening_socket, const DesktopAuthCodeHandler& on_code) {
    int connection = -1;
    do {
        connection = ::accept4(listening_socket, nullptr, nullptr, SOCK_CLOEXEC);
    } while (connection < 0 && errno == EINTR);
    if (connection >= 0) {
        timeval timeout{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::array<char, kRequestBufferSize> buffer{};
        ssize_t received;
        do {
            received = ::recv(connection, buffer.data(), buffer.size(), 0);
        } while (received < 0 && errno == EINTR);
        std::size_t length = received > 0 ? static_cast<std::size_t>(received) : 0;
        const std::string code = desktop_auth_code_from_request(std::string_view(buffer.data(), length));
        write_all(connection, desktop_auth_answer());
        if (!code.empty() && on_code) on_code(code);
        ::close(connection);
    }
    ::close(listening_socket);
}
