#pragma once
// Commits that hold only what the engine staged itself: whatever the user
// staged by hand stays staged, and stays out of them.

#include <string>
#include <vector>

#include "base/result.h"

// Where git keeps what a commit of our own needs, and what HEAD is.
struct RepoFacts {
    std::string prefix;          // the folder below the top ("" or ending in "/")
    std::string index_file;      // the real index
    std::string own_index_file;  // ours, beside it, in the work tree's own git folder
    bool born = false;           // HEAD names a commit
    // A merge, rebase, cherry-pick or revert is under way: a commit now would
    // end it or become part of it.
    bool mid_operation = false;
};
// Failure (git's text) when `folder` is not in a work tree. Read from the
// repository's files when the folder is the top of its work tree; else one
// rev-parse answers it all.
Result<RepoFacts> read_repo_facts(const std::string& folder);

// What the index holds staged against HEAD, with the facts it was read with.
struct StagedChanges : RepoFacts {
    std::vector<std::string> below;      // relative to the folder, raw bytes, as git lists them
    std::vector<std::string> elsewhere;  // relative to the top of the work tree, outside the folder
};
Result<StagedChanges> read_staged_changes(const std::string& folder, const RepoFacts& facts);
Result<StagedChanges> read_staged_changes(const std::string& folder);

// The `names` that are one of `ours` or lie below one (a folder of ours stands
// for everything below it), leaving out those so related to one of `except`.
std::vector<std::string> names_within(const std::vector<std::string>& names, const std::vector<std::string>& ours,
                                      const std::vector<std::string>& except = {});

// The index entries of these names (relative to the folder) put back to HEAD's.
Outcome unstage_names(const std::string& folder, const std::vector<std::string>& names);

struct OwnCommit {
    enum class Kind { Committed, Failed };
    Kind kind = Kind::Committed;
    std::string text;  // why, when it failed
    std::string hash;  // the new commit's, read from the branch's file; "" when the files could not tell
};

// Commits the staged names of `ours` (each one of `staged.below`) and nothing
// else staged. The commit is made from a copy of the index in which every
// other staged name is put back to HEAD's, so the real index, the user's
// staging in it, is not touched. (`commit --only` cannot take a file out of
// the index while it stays on disk, and matches every index entry against
// every name: a fifth of a second for a thousand names in a large
// repository.) The user's hooks and signing apply as to any commit.
OwnCommit commit_ours(const std::string& folder, const std::string& message, const StagedChanges& staged,
                      const std::vector<std::string>& ours);
