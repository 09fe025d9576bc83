#pragma once
// The pull itself, in three steps: fetch; keep aside the user's own files the
// incoming commits would replace (kept_local_files.h); then rebase onto the
// very commit that was fetched and looked at. `git pull --rebase` would fetch
// again, and it rebases from the fork point, which drops our own commits once
// a teammate's force-push has taken them out of the upstream branch
// (rebase.forkPoint does not reach it); naming the commit replays every
// commit of ours that upstream lacks.

#include <string>

#include "base/result.h"
#include "git/kept_local_files.h"

// Success or failure with git's text (the rebase's, with its autostash
// lines). `kept` names the copies this pull left, also when it failed.
Outcome pull_onto_upstream(const std::string& folder, KeptFiles& kept);
