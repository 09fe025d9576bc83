/*
 * Holds one author behind a lock, made at first use, so that name and email are set and copied
 * together.
 */
#include "git/git_author.h"

#include "base/text_util.h"

Locked<GitAuthor>& git_author() {
    static Locked<GitAuthor> author("author");
    return author;
}

void set_git_author(const std::string& name, const std::string& email) {
    auto guard = git_author().lock_unless_poisoned();
    if (!guard) return;
    (*guard)->name = trim_unicode(name);
    (*guard)->email = trim_unicode(email);
}

GitAuthor copy_git_author() {
    return *git_author().lock();
}
