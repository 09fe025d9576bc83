#pragma once
// The one-shot loopback responder that ends a browser sign-in.

#include <functional>
#include <string>

#include "base/result.h"

// The fixed answer to every callback request: status line, three headers,
// an empty line and the 130-byte page.
const std::string& desktop_auth_answer();

// Called on the listener's thread with a non-empty code; the caller carries it
// over to the GUI thread.
using DesktopAuthCodeHandler = std::function<void(const std::string& code)>;

// Binds 127.0.0.1 on a port the system picks and serves exactly one connection
// on a detached thread. Answers "http://127.0.0.1:<port>/callback", or the
// system's error text when the socket cannot be bound. Ends the program with
// "failed to spawn thread" when no thread can be started.
Result<std::string> begin_desktop_auth(DesktopAuthCodeHandler on_code);

// The thread's body: accepts one connection, reads once (4096 bytes, 1 s),
// answers the page, hands a non-empty code on, closes everything.
void desktop_auth_callback_listener(int listening_socket, const DesktopAuthCodeHandler& on_code);
