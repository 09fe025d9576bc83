#pragma once
// The Linux watcher: one inotify descriptor, one watch per folder, one thread
// that reads the events and runs the handler.

#include <cstdint>
#include <functional>

#include "watch/watcher.h"

// The call that adds a kernel watch (inotify_add_watch's contract: a
// descriptor, or -1 with errno). Tests pass one that refuses with ENOSPC.
using AddWatchCall = std::function<int(int fd, const char* path, uint32_t mask)>;

class InotifyWatcher : public RecursiveWatcher {
public:
    // Folders under a kernel watch right now.
    virtual size_t watch_count() const = 0;
    // Folders that refused a watch (or watched folders that vanished) and are
    // retried and polled instead.
    virtual size_t polled_count() const = 0;
};

// `add_watch` empty: the real inotify_add_watch.
Result<std::unique_ptr<InotifyWatcher>> create_inotify_watcher(WatchHandler handler, WatcherSettings settings = {},
                                                               AddWatchCall add_watch = {});
