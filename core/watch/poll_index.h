#pragma once
// A small (mtime, size) picture of a directory subtree, for the parts of a
// watched tree that have no kernel watch: comparing two pictures yields the
// changes inotify could not report.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "watch/watcher.h"

struct PollStamp {
    int64_t mtime_ns = 0;
    int64_t size = 0;
    bool is_dir = false;
    bool operator==(const PollStamp&) const = default;
};

// Absolute path of every entry to its stamp.
using PollIndex = std::map<std::string, PollStamp>;

// Every entry at and below `dir` (not following symbolic links; ignored
// directories are listed but not entered). Empty when `dir` cannot be read.
PollIndex index_subtree(const std::string& dir);

// One event per path that appeared (Create), vanished (Remove) or whose file
// stamp changed (Modify). A directory counts only by being there: its own
// mtime changes with every entry, which the entries already tell.
std::vector<WatchEvent> diff_poll_index(const PollIndex& before, const PollIndex& after);
