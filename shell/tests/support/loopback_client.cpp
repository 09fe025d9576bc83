/*
 * Blocking TCP calls to a server on this machine. exchange_loopback chains the other two
 * functions: it connects, sends the request and hands the socket to read_to_end, which also closes
 * it.
 */
#include "loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int connect_loopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go into the structure in network byte order.
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A closed connection and a receive error both end the loop; what has arrived until then is
// returned.
std::string read_to_end(int fd) {
    std::string answer;
    char buffer[1024];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return answer;
}

std::string exchange_loopback(int port, const std::string& request) {
    int fd = connect_loopback(port);
    if (fd < 0) return "<refused>";
    // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error; otherwise
    // SIGPIPE would end the test process.
    if (!request.empty()) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return read_to_end(fd);
}
