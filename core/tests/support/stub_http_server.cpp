/*
 * Runs a loopback HTTP listener on a thread of its own, started by the constructor and ended by
 * the destructor. The thread polls the listening socket and a wake pipe together, and a byte in
 * the pipe ends it. Depending on the mode, an accepted connection is answered with a 401 and
 * closed, or kept open without a reply.
 */
#include "stub_http_server.h"

#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

StubHttpServer::StubHttpServer(Mode mode) : mode_(mode) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    // The address was bound with port 0, which lets the kernel choose a free port; the number is
    // read back here because url() needs it.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    (void)::pipe2(wake_, O_CLOEXEC);
    thread_ = std::thread([this] { serve(); });
}

StubHttpServer::~StubHttpServer() {
    (void)::write(wake_[1], "x", 1);
    thread_.join();
    // The list is walked only after the join, since serve() appends to it without a lock.
    for (int fd : held_) ::close(fd);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string StubHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void StubHttpServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        if (mode_ == Mode::Silent) {
            held_.push_back(client);
            continue;
        }
        // Read the request head, then refuse it.
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        const char* reply =
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"stub\"\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n";
        (void)::write(client, reply, std::strlen(reply));
        ::close(client);
    }
}
