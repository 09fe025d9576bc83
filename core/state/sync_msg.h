#pragma once
// Messages to the sync worker.

#include <string>
#include <variant>

#include "base/channel.h"

struct Changed { std::string path; };
struct Watch { std::string folder; };
struct Unwatch { std::string folder; };
struct SyncNow {};
// Ends the worker's loop at once: no commit, pull or fetch follows it.
struct Stop {};

using SyncMsg = std::variant<Changed, Watch, Unwatch, SyncNow, Stop>;
using SyncSender = Sender<SyncMsg>;
using SyncReceiver = Receiver<SyncMsg>;
