#pragma once
// The unmerged files of a linked folder, and keeping one side of one file.

#include <string>
#include <vector>

#include "state/app_state.h"
#include "config/records.h"
#include "base/result.h"

// Every unmerged file of the project's folder in git's order, each with the
// user's ("mine") and the incoming ("theirs") side. Under a rebase mine is the
// replayed commit; where uncommitted edits were re-applied (a stash, a pull's
// autostash: no merge, pick or rebase in progress) mine is that edit, named
// from the stash list when it is there, and theirs is HEAD. Holds the config
// lock only for the folder lookup.
Result<std::vector<ConflictFile>> project_conflicts(AppState& state, const std::string& id);

// Label, short hash and subject of `ref` with `text` as the side's content.
// The label falls back to `fallback_label` when git cannot name the ref;
// hash and subject are empty when it does not resolve.
ConflictSide describe_conflict_ref(const std::string& folder, const std::string& ref,
                                   const std::string& fallback_label, const std::string& text);

// Keeps `side` ("mine" or "theirs") of `path`, stages it and, when nothing is
// left unmerged, commits the merge or continues the rebase. Acts only on a
// path that is unmerged at this moment, named literally; refuses anything else
// without touching the work tree. Earlier steps are not undone on failure.
Outcome resolve_conflict(AppState& state, const std::string& id, const std::string& path, const std::string& side);
