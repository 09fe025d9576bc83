#pragma once
// Messages to the sync worker.

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "base/channel.h"

// `arrived`: when the watcher reported the change, so its quiet time starts
// then rather than when a busy or pausing worker gets to the message. Absent,
// the worker reads its own clock as it takes the message.
struct Changed {
    std::string path;
    std::optional<std::chrono::steady_clock::time_point> arrived = std::nullopt;
};
struct Watch { std::string folder; };
struct Unwatch { std::string folder; };
struct SyncNow {};
// Events under the folder may have been lost (the watcher's queue overflowed,
// or a folder refused a watch): the worker asks git what changed there. The
// watcher's thread sends this rather than asking git itself, so a slow status
// never holds up its reading into another overflow.
struct Rescan { std::string folder; };
// Sent just before the program itself writes `path` with content of this
// SHA-256 (the ignore block at start-up or at a link): change events that
// find that content there are the program's own write, not the user's edit.
struct ExpectWrite {
    std::string path;
    std::string sha256_hex;
};
// Ends the worker's loop at once: no commit, pull or fetch follows it.
struct Stop {};

using SyncMsg = std::variant<Changed, Watch, Unwatch, SyncNow, Rescan, ExpectWrite, Stop>;
using SyncSender = Sender<SyncMsg>;
using SyncReceiver = Receiver<SyncMsg>;
