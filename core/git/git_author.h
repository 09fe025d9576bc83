#pragma once
// The process-wide commit author used by every git run.

#include <string>

#include "base/locked.h"

struct GitAuthor {
    std::string name;
    std::string email;
};

Locked<GitAuthor>& git_author();

// Stores both texts trimmed of Unicode white space. Leaves the author
// unchanged when the lock is poisoned.
void set_git_author(const std::string& name, const std::string& email);

// Copy of the current author; ends the program ("author") when poisoned.
GitAuthor copy_git_author();
