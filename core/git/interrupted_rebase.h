#pragma once
// A pull of ours whose rebase stopped partway (the engine or git killed while
// it ran, its ceiling reached, a filter or hook that failed) leaves the
// repository mid-rebase: every later pull fails, the work tree is half checked
// out, and the user's edits live only in the rebase's autostash.

#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

struct RebaseRecovery {
    bool undone = false;  // the rebase was aborted and the folder is usable again
    std::string text;     // what the user is told
};

enum class RecoveryMoment {
    AtStart,       // start-up: only a rebase the pull marker names is ours
    AfterOwnPull,  // our pull has just failed and vouches for the rebase itself
};

// Nothing when `folder` is not mid-rebase, when the rebase is not ours, or
// when it stopped on a conflict (or, at start-up, at any stop that names its
// commit, where a resolution may be staged): those wait for the user. Otherwise the edits are made safe first (the autostash, and
// any tracked changes in the work tree that are not the checkout's own, go to
// `git stash list`), then the rebase is aborted, which puts the autostash back
// in the work tree; entries that made it back are dropped, and files the
// half-finished checkout left untracked go.
std::optional<RebaseRecovery> recover_interrupted_rebase(const std::string& folder,
                                                         RecoveryMoment moment = RecoveryMoment::AtStart);

// Runs `pull` (one pull of ours in `folder`) inside its pull marker
// (pull_marker.h). When it fails and leaves its rebase stopped short of a
// conflict, the rebase is undone at once, and the failure's text (git's) ends
// with what became of the edits.
Outcome run_marked_pull(const std::string& folder, const std::function<Outcome()>& pull);
