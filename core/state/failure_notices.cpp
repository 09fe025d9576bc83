/*
 * Tracks one run of failures per folder and direction, from the first failed() to the next
 * succeeded(), and gives each notice at most once per run.
 */
#include "state/failure_notices.h"

FailureNotices::Notice FailureNotices::failed(const std::string& folder, SyncDirection direction,
                                              bool passing, Instant now) {
    // An existing run is left as it is, so since keeps the first failure's time.
    Failing& failing = folders_[folder].failing.try_emplace(direction, Failing{now}).first->second;
    if (!failing.told_lasting && now - failing.since >= kLastingFailure) {
        failing.told_lasting = true;
        // Without this, a later refusal in the run would still be told after Lasting.
        failing.told_refused = true;
        return Notice::Lasting;
    }
    // A network that comes and goes is no news; a remote that says no is.
    if (!failing.told_refused && !passing) {
        failing.told_refused = true;
        return Notice::Refused;
    }
    return Notice::None;
}

void FailureNotices::succeeded(const std::string& folder, SyncDirection direction) {
    auto found = folders_.find(folder);
    if (found == folders_.end()) return;
    found->second.failing.erase(direction);
    if (found->second.failing.empty()) folders_.erase(found);
}
