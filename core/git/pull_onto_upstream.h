#pragma once
// The pull itself: fetch, then rebase onto the very commit that was fetched.
// `git pull --rebase` rebases from the fork point, which drops our own
// commits once a teammate's force-push has taken them out of the upstream
// branch (rebase.forkPoint does not reach it); naming the commit replays
// every commit of ours that upstream lacks.

#include <string>

#include "base/result.h"

// Success or failure with git's text (the rebase's, with its autostash lines).
Outcome pull_onto_upstream(const std::string& folder);
