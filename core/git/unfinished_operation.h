#pragma once
// Whether a linked folder is in the middle of something only its user can
// end, during which no commit or pull of ours runs there: staging would mark
// conflicts resolved with their markers inside, a commit would land on a
// detached HEAD that no branch keeps, and a pull would take over or undo what
// the user is doing.

#include <string>

enum class FolderHold {
    None,
    // A rebase our pull began (stopped on a conflict), a merge, cherry-pick,
    // revert or `git am` under way, or unmerged paths (a conflicted stash or
    // autostash leaves those without any state file). The status the pull or
    // the user's own git gave stands.
    Operation,
    UsersRebase,   // a rebase the pull marker does not name (pull_marker.h)
    DetachedHead,  // not on a branch, outside any rebase
};

// None when the folder is not a repository: callers report that themselves.
// A pull marker left from a rebase that has ended is removed on the way.
FolderHold folder_hold(const std::string& folder);

// The sentence the user is told for a hold of their own making; "" for None
// and Operation.
std::string folder_hold_text(FolderHold hold);

// True for every hold but None.
bool has_unfinished_operation(const std::string& folder);
