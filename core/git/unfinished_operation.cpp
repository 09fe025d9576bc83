#include "git/unfinished_operation.h"

#include <filesystem>
#include <system_error>

#include "git/git_runner.h"

namespace {
bool exists_in(const std::filesystem::path& git_dir, const char* name) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(git_dir / name, error));
}
}  // namespace

bool has_unfinished_operation(const std::string& folder) {
    // --absolute-git-dir answers absolutely on every git since 2.13, and a
    // linked work tree's state files live in its own git folder.
    ProcessResult dir = run_git_process(folder, {"rev-parse", "--absolute-git-dir"});
    if (!dir.succeeded()) return false;
    std::string text = dir.out;
    if (text.ends_with('\n')) text.pop_back();  // only git's line end: a folder name may end in a blank
    std::filesystem::path git_dir = text;
    if (!git_dir.is_absolute()) return false;
    for (const char* marker : {"rebase-merge", "rebase-apply", "MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD"})
        if (exists_in(git_dir, marker)) return true;
    ProcessResult unmerged = run_git_process(folder, {"ls-files", "--unmerged", "-z"});
    return unmerged.succeeded() && !unmerged.out.empty();
}
