#pragma once
// The loopback responder that ends a browser sign-in.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"

// The answer to the good callback: status line, three headers, an empty line
// and the 130-byte page.
const std::string& desktop_auth_answer();

// Called on the listener's thread with the code; the caller carries it over
// to the GUI thread.
using DesktopAuthCodeHandler = std::function<void(const std::string& code)>;

struct DesktopAuthLimits {
    // The sign-in on the website has this long to come back.
    std::chrono::milliseconds lifetime = std::chrono::minutes(10);
    // A connection must have sent its whole request head within this time.
    std::chrono::milliseconds request_timeout = std::chrono::seconds(10);
    // A browser's head with a few cookies fits many times over.
    std::size_t max_request_bytes = 16 * 1024;
    // Open connections at once; a new one beyond this closes the oldest.
    std::size_t max_connections = 32;
};

// Binds 127.0.0.1 on a port the system picks and listens on a detached
// thread. Answers "http://127.0.0.1:<port>/callback", or the system's error
// text when the socket cannot be bound. Ends the program with "failed to
// spawn thread" when no thread can be started.
Result<std::string> begin_desktop_auth(DesktopAuthCodeHandler on_code, DesktopAuthLimits limits = {});

// The thread's body: serves every connection at once, each read up to its
// limits; anything but the good callback gets a 400 or 404 and the listener
// goes on. Ends at the first good callback (answered, then its code handed
// on) or when its lifetime is over, closing every socket.
void desktop_auth_callback_listener(int listening_socket, const DesktopAuthCodeHandler& on_code,
                                    const DesktopAuthLimits& limits);
