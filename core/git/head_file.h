#pragma once
// What HEAD names, read from the repository's files as git keeps them, so
// that the questions asked before and after every commit start no git.

#include <filesystem>
#include <optional>
#include <string>

struct HeadState {
    bool detached = false;              // HEAD names a commit, not a branch
    std::optional<std::string> commit;  // the full hash; nothing on a branch with no commit yet
};

// HEAD of the repository whose own folder is `git_dir` (a linked work tree's
// included). Nothing when the files cannot tell for sure: HEAD unreadable,
// a ref that points at another ref, or a ref storage other than files.
std::optional<HeadState> read_head(const std::filesystem::path& git_dir);

struct WorkTreeHead {
    std::filesystem::path git_dir;  // the work tree's own git folder
    HeadState head;
};

// HEAD of the work tree whose top is `folder`, read from its files when git
// would read the same ones: nothing when a GIT_* variable moves what git
// reads, the folder has no ".git" of its own, another user owns it (git would
// refuse it; let git say so) or read_head cannot tell.
std::optional<WorkTreeHead> read_work_tree_head(const std::string& folder);
