#pragma once
// Recursive file-system watcher: one interface, one backend per platform.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

enum class WatchEventKind { Create, Modify, Remove, Rename, Other };

struct WatchEvent {
    WatchEventKind kind = WatchEventKind::Other;
    // Absolute. A move inside the watched area names the old and the new path;
    // a move into or out of it names the one path that lies inside.
    std::vector<std::string> paths;
};

// Events may have been lost under `paths` (kernel queue overflow, or a folder
// that could not be watched); the receiver must look there itself.
struct WatchError {
    std::string message;
    std::vector<std::string> paths;
};

struct WatchResult {
    bool is_error = false;
    WatchEvent event;
    WatchError error;
};

// Called on the watcher's own thread, one result at a time. It may call the
// watcher's operations, but must not destroy the watcher.
using WatchHandler = std::function<void(const WatchResult&)>;

struct WatcherSettings {
    // How often folders that could not be watched are retried and compared
    // against their last (mtime, size) picture.
    std::chrono::milliseconds poll_interval{std::chrono::seconds(30)};
};

class RecursiveWatcher {
public:
    // Joins the watcher's thread; no handler call is running or follows.
    virtual ~RecursiveWatcher() = default;
    // Watches `folder` and every folder below it, except folders named like
    // IGNORED_COMPONENTS (ignored_paths.h). Fails when `folder` is something
    // other than a folder. A `folder` that does not exist yet is polled until
    // it does, and folders that refuse a watch are reported as a WatchError
    // and then polled, so in both cases the call still succeeds.
    virtual Outcome watch(const std::string& folder) = 0;
    // Drops every watch under `folder` that no other watched folder needs.
    // Fails when `folder` is not watched.
    virtual Outcome unwatch(const std::string& folder) = 0;
};

Result<std::unique_ptr<RecursiveWatcher>> create_recursive_watcher(WatchHandler handler,
                                                                   WatcherSettings settings = {});
