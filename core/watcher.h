#pragma once
// Recursive file-system watcher: one interface, one backend per platform.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "result.h"

enum class WatchEventKind { Create, Modify, Remove, Rename, Other };

struct WatchEvent {
    WatchEventKind kind = WatchEventKind::Other;
    std::vector<std::string> paths;  // absolute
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

// Called on the watcher's own thread.
using WatchHandler = std::function<void(const WatchResult&)>;

class RecursiveWatcher {
public:
    virtual ~RecursiveWatcher() = default;
    virtual Outcome watch(const std::string& folder) = 0;
    virtual Outcome unwatch(const std::string& folder) = 0;
};

Result<std::unique_ptr<RecursiveWatcher>> create_recursive_watcher(WatchHandler handler);
