#pragma once
// When a folder's failing pushes or pulls are worth a notification: once when
// they start failing for a reason that does not pass by itself (anything but
// an unreachable network, or a teammate's push first), once when they have
// been failing for kLastingFailure whatever the reason, and never for each
// retry. A push (or pull) that goes through ends the run of
// failures, and the next failure starts a new one.

#include <chrono>
#include <map>
#include <string>

#include "base/paths.h"

enum class SyncDirection { Push, Pull };

inline constexpr std::chrono::minutes kLastingFailure{30};

class FailureNotices {
public:
    using Instant = std::chrono::steady_clock::time_point;
    enum class Notice { None, Refused, Lasting };

    // One more failure of the folder's pushes or pulls at `now`; which
    // notification it calls for. When both are due, Lasting says it all.
    Notice failed(const std::string& folder, SyncDirection direction, bool passing, Instant now);
    // A push or pull that went through (or found nothing to do).
    void succeeded(const std::string& folder, SyncDirection direction);

private:
    struct Failing {
        Instant since;
        bool told_refused = false;
        bool told_lasting = false;
    };
    struct Folder {
        std::map<SyncDirection, Failing> failing;
    };
    std::map<std::string, Folder, PathLess> folders_;
};
