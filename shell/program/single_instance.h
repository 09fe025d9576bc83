#pragma once
// One program per user: the first launch listens on a local socket in the
// user's runtime folder; a later launch hands its deep links to it and ends
// before it builds a window or touches the profile or the folders.

#include <functional>
#include <string>
#include <vector>

class QLocalServer;
class QObject;

// The running program's socket for `identifier` in the user's runtime folder
// ($XDG_RUNTIME_DIR, or the private folder Qt makes without it); empty when
// there is no such folder.
std::string instance_socket_path(const std::string& identifier);

struct InstanceClaim {
    enum class Role {
        First,       // this launch is the program
        HandedOver,  // a running program has the links
        Unreachable  // a program holds the socket but could not be reached
    };
    Role role = Role::First;
    // With First: listening for later launches; null when no guard could be
    // set up, and the program runs without one.
    QLocalServer* server = nullptr;
    // For standard error: why there is no guard, or what went wrong.
    std::string note;
};

// Decides whether this launch is the program. A socket nobody answers on (a
// crashed program's) is taken over; a lock file beside it makes launches
// at the same moment decide one after the other.
InstanceClaim claim_instance(const std::string& socket_path, const std::vector<std::string>& links,
                             QObject* server_parent);

// Hands each later launch's links (possibly none) to `on_launch`, on the
// server's thread. A connection that does not send its message in time or
// sends too much is dropped.
void serve_later_launches(QLocalServer* server, std::function<void(const std::vector<std::string>&)> on_launch);
