#pragma once
// Turns the watcher's reports into `Changed` messages for the worker.

#include <string>
#include <vector>

#include "base/locked.h"
#include "state/sync_msg.h"
#include "watch/watcher.h"

// The watcher's handler, on the watcher's thread: every path of an event is
// sent as `Changed`, locking `tx` around each send. A watcher error names
// folders whose events may have been lost; every path git lists there as
// changed or untracked (both sides of a rename) is sent instead, so an edit is
// not lost silently. Runs git for errors, so it may take a while.
void on_watch_event(Locked<SyncSender>& tx, const WatchResult& result);

// The absolute paths git reports as changed, deleted or untracked (not
// ignored) under `folder`, spelled from `folder`; nothing when it is not in a
// work tree. The one query behind both the recovery after a watcher error and
// the worker's look at a folder whose watch begins.
std::vector<std::string> changed_paths_under(const std::string& folder);
