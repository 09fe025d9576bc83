#pragma once
// Turns the watcher's reports into `Changed` and `Rescan` messages for the worker,
// and the git query behind a Rescan.

#include <functional>
#include <string>
#include <vector>

#include "base/locked.h"
#include "state/sync_msg.h"
#include "sync/sync_clock.h"
#include "watch/watcher.h"

// The watcher's handler, on the watcher's thread: every path of an event is
// sent as `Changed`, stamped with `now` (the worker's clock; the steady clock
// when empty) as the event arrives, locking `tx` around each send. A watcher error names
// folders whose events may have been lost; each is sent as `Rescan`, and the
// worker takes in what changed_paths_under finds there. Never runs git.
void on_watch_event(Locked<SyncSender>& tx, const WatchResult& result,
                    const std::function<SyncInstant()>& now = {});

// The absolute paths git reports as changed, deleted or untracked (not
// ignored) under `folder`, spelled from `folder`; nothing when it is not in a
// work tree. The one query behind both the recovery after a watcher error and
// the worker's look at a folder whose watch begins. Without `with_staged`,
// paths the user has staged are left out: staged while we were not watching,
// they are the user's commit under way, not an edit for us to take.
std::vector<std::string> changed_paths_under(const std::string& folder, bool with_staged);
