#pragma once
// The worker's notion of time, replaceable in tests.

#include <chrono>
#include <map>
#include <string>

#include "base/paths.h"

using SyncInstant = std::chrono::steady_clock::time_point;

// Path of each accepted change to the time of its last event.
using PendingChanges = std::map<std::string, SyncInstant, PathLess>;
// Path to the SHA-256 of the content the program expects to see there next.
using SelfWrites = std::map<std::string, std::string, PathLess>;
