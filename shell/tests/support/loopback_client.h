#pragma once
// A plain TCP client on 127.0.0.1 for the sign-in callback tests.

#include <string>

// A connected socket, or -1 when nobody listens on `port`.
int connect_loopback(int port);
// Sends `request` (nothing when empty), then reads until the peer closes;
// "<refused>" when nobody listens.
std::string exchange_loopback(int port, const std::string& request);
// Reads from `fd` until the peer closes, then closes it.
std::string read_to_end(int fd);
