#pragma once
// Whether a linked folder is in the middle of something only its user can end.

#include <string>

// True while the repository is mid-rebase, mid-merge, mid-cherry-pick or
// mid-revert, or holds unmerged paths (a conflicted stash or autostash leaves
// those without any state file). Staging then would mark conflicts resolved
// with their markers inside, and a commit would land on a detached HEAD.
// False when the folder is not a repository: callers report that themselves.
bool has_unfinished_operation(const std::string& folder);
