#pragma once
// A pull whose rebase was cut off (the engine or git killed while it ran)
// leaves the repository mid-rebase: every later pull fails, and the user's
// edits live only in the rebase's autostash.

#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

struct RebaseRecovery {
    bool undone = false;  // the rebase was aborted and the folder is usable again
    std::string text;     // what the user is told
};

// Nothing when `folder` is not mid-rebase, when the rebase is not ours (no
// pull marker, pull_marker.h), or when it stopped on a conflict or for the
// user (those wait for the user). Otherwise the edits are made safe first
// (the autostash, and any tracked changes in the work tree, go to `git stash
// list`), then the rebase is aborted, which puts the autostash back in the
// work tree; entries that made it back are dropped.
std::optional<RebaseRecovery> recover_interrupted_rebase(const std::string& folder);

// Runs `pull` (one pull of ours in `folder`) inside its pull marker.
Outcome run_marked_pull(const std::string& folder, const std::function<Outcome()>& pull);
