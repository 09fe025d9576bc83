#pragma once
// Messages to the sync worker.

#include <string>
#include <variant>

#include "base/channel.h"

struct Changed { std::string path; };
struct Watch { std::string folder; };
struct Unwatch { std::string folder; };
struct SyncNow {};

using SyncMsg = std::variant<Changed, Watch, Unwatch, SyncNow>;
using SyncSender = Sender<SyncMsg>;
using SyncReceiver = Receiver<SyncMsg>;
