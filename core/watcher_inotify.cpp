// STUB: replaced by the inotify watcher.
#include "watcher.h"

Result<std::unique_ptr<RecursiveWatcher>> create_recursive_watcher(WatchHandler) {
    return Result<std::unique_ptr<RecursiveWatcher>>::failure("stub");
}
