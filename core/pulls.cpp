// STUB: replaced by the pulls.
#include "pulls.h"

// Any text comes back unchanged as the detail, always under the state "pending" with notify off.
PullFailure classify_pull_failure(const std::string& text) { return {"pending", text, false}; }
void run_timed_pull(AppState&, AppHandle&, const std::vector<Project>&, const PendingChanges&) {}
std::vector<SyncResult> sync_now(AppHandle&, AppState&) { return {}; }
