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
