/*
 * Serves a one-shot HTTP responder on the loopback address that waits for a browser to bring back
 * a sign-in code. begin_desktop_auth binds the socket, hands it to a detached thread and returns
 * the callback URL. That thread polls the listening socket together with the open connections,
 * gathers each request head and has it judged. A good callback gets the success page and ends the
 * loop; anything else gets a 400 or 404 and is drained. Connection state stays local to the
 * thread, so nothing here needs a lock, and the code handler runs last, once the sockets are
 * closed.
 */
#include "signin/desktop_auth_listener.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "signin/desktop_auth_code.h"

namespace {
using Clock = std::chrono::steady_clock;

std::string os_error_text(int error) {
    return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// Content-Length counts the bytes of the body alone: "Bad request.\n" gives 13.
std::string http_answer(const std::string& status, const std::string& content_type, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\n"
           "Content-Type: " + content_type + "\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n"
           "Connection: close\r\n"
           "\r\n" + body;
}

std::string build_answer() {
    return http_answer("200 OK", "text/html; charset=utf-8",
                       "<!doctype html><meta charset=\"utf-8\"><title>Quenby Dade</title>"
                       "<p>Signed in. You can close this tab and return to Quenby Dade.</p>");
}

// Any verdict other than NotFound gets the 400. The texts are built on first use and live until
// the program ends, so the returned reference stays valid.
const std::string& refusal(CallbackRequest::Verdict verdict) {
    static const std::string bad = http_answer("400 Bad Request", "text/plain; charset=utf-8", "Bad request.\n");
    static const std::string not_found = http_answer("404 Not Found", "text/plain; charset=utf-8", "Not found.\n");
    return verdict == CallbackRequest::Verdict::NotFound ? not_found : bad;
}

// The answers are far smaller than a socket's send buffer: one send normally
// takes all; a peer that has gone away just loses the rest.
void write_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE and could
        // end the whole program.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A full send buffer ends up here too: the socket is non-blocking, and waiting for room
        // would hold up the other connections.
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

struct Connection {
    int fd;
    // Set once at accept and not moved by arriving bytes, so it also bounds how long a refused
    // client is drained.
    Clock::time_point deadline;
    std::string received;
    // Refused: what the client still sends is read and dropped until it
    // closes, since closing with unread bytes would reset the connection
    // before the client has read the refusal.
    bool refused = false;
};

enum class Reading { Waiting, Closed, Judged };

// Reads what has arrived; judges the head once it is complete (or too big).
Reading read_request(Connection& connection, const DesktopAuthLimits& limits, CallbackRequest& judged) {
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Reading::Waiting;
        if (n <= 0) return Reading::Closed;
        if (connection.refused) continue;
        connection.received.append(buffer, static_cast<std::size_t>(n));
        // The whole text is searched again after each read, because the empty line may be split
        // between two reads.
        const std::optional<std::size_t> head = request_head_length(connection.received);
        // With the default limit a head of 16384 bytes is still judged; one of 16385 falls through
        // to the size check below and is refused.
        if (head && *head <= limits.max_request_bytes) {
            // Bytes after the empty line are cut off here, so a code in a request body is not seen
            // by the judge.
            judged = judge_callback_request(std::string_view(connection.received).substr(0, *head));
            return Reading::Judged;
        }
        if (connection.received.size() >= limits.max_request_bytes) {
            judged = CallbackRequest{};
            return Reading::Judged;
        }
    }
}

int poll_timeout_ms(Clock::time_point now, Clock::time_point next) {
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the loop would spin until the
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    // A negative timeout would make poll wait without end, so a passed deadline becomes 0. Ten
    // minutes become 60000 ms; the caller's loop then just polls again.
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}
}  // namespace

const std::string& desktop_auth_answer() {
    static const std::string answer = build_answer();
    return answer;
}

Result<std::string> begin_desktop_auth(DesktopAuthCodeHandler on_code, DesktopAuthLimits limits) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Result<std::string>::failure(os_error_text(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    // The literal loopback address: the callback must never be reachable from another machine.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
        // close may change errno, so the error is saved before the socket is closed.
        int error = errno;
        ::close(fd);
        return Result<std::string>::failure(os_error_text(error));
    }
    socklen_t length = sizeof address;
    // The bind asked for port 0, so the port the system chose is known only from here.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        int error = errno;
        ::close(fd);
        return Result<std::string>::failure(os_error_text(error));
    }
    const unsigned port = ntohs(address.sin_port);
    try {
        // The thread outlives this call, so it holds its own handler and limits, and it now owns
        // fd. Connections made before it starts polling wait in the listen queue.
        std::thread([fd, on_code = std::move(on_code), limits] {
            desktop_auth_callback_listener(fd, on_code, limits);
        }).detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
        std::abort();
    }
    return Result<std::string>::success("http://127.0.0.1:" + std::to_string(port) + "/callback");
}

// Takes over listening_socket and closes it at the end. The socket must be non-blocking, since the
// accept loop below runs until no connection is left to take.
void desktop_auth_callback_listener(int listening_socket, const DesktopAuthCodeHandler& on_code,
                                    const DesktopAuthLimits& limits) {
    // Every connection is served side by side: a browser's spare connection,
    // a port probe or a client that never finishes must not keep the real
    // callback waiting, nor use the listener up.
    const Clock::time_point end = Clock::now() + limits.lifetime;
    std::vector<Connection> connections;
    std::optional<std::string> code;
    auto close_at = [&](std::size_t index) {
        ::close(connections[index].fd);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
    };
    while (!code) {
        const Clock::time_point now = Clock::now();
        if (now >= end) break;
        for (std::size_t i = connections.size(); i-- > 0;)
            if (connections[i].deadline <= now) close_at(i);

        Clock::time_point next = end;
        // Slot 0 is the listening socket and connection i is slot i + 1. This holds only until a
        // connection is added, so new ones are accepted after the open ones are served.
        std::vector<pollfd> watched{{listening_socket, POLLIN, 0}};
        for (const Connection& connection : connections) {
            watched.push_back({connection.fd, POLLIN, 0});
            next = std::min(next, connection.deadline);
        }
        const int ready = ::poll(watched.data(), watched.size(), poll_timeout_ms(now, next));
        // An interrupted or timed-out poll goes back to the top, where expired connections are
        // closed.
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;

        // Back to front, so that closing one keeps the others' indices.
        for (std::size_t i = connections.size(); i-- > 0 && !code;) {
            if (!watched[i + 1].revents) continue;
            CallbackRequest judged;
            const Reading reading = read_request(connections[i], limits, judged);
            if (reading == Reading::Waiting) continue;
            if (reading == Reading::Closed) {
                close_at(i);
            } else if (judged.verdict == CallbackRequest::Verdict::SignedIn) {
                write_all(connections[i].fd, desktop_auth_answer());
                code = std::move(judged.code);
            } else {
                write_all(connections[i].fd, refusal(judged.verdict));
                ::shutdown(connections[i].fd, SHUT_WR);
                connections[i].refused = true;
                connections[i].received.clear();
            }
        }
        if (code || !watched[0].revents) continue;
        for (;;) {
            int accepted = ::accept4(listening_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (accepted < 0 && errno == EINTR) continue;
            if (accepted < 0) break;
            // Connections are appended and erasing keeps their order, so index 0 is the oldest.
            if (connections.size() >= limits.max_connections) close_at(0);
            connections.push_back({accepted, Clock::now() + limits.request_timeout, {}});
        }
    }
    for (const Connection& connection : connections) ::close(connection.fd);
    ::close(listening_socket);
    // When the lifetime ran out there is no code and the handler is not called.
    if (code && on_code) on_code(*code);
}
