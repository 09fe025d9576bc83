#include "git/unfinished_operation.h"

#include <filesystem>
#include <system_error>

#include "git/git_folder.h"
#include "git/git_runner.h"

namespace {
bool exists_in(const std::filesystem::path& git_dir, const char* name) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(git_dir / name, error));
}

}  // namespace

bool has_unfinished_operation(const std::string& folder) {
    // A linked work tree's state files live in its own git folder.
    std::optional<std::filesystem::path> found = git_folder(folder);
    if (!found) return false;
    const std::filesystem::path& git_dir = *found;
    for (const char* marker : {"rebase-merge", "rebase-apply", "MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD"})
        if (exists_in(git_dir, marker)) return true;
    ProcessResult unmerged = run_git_process(folder, {"ls-files", "--unmerged", "-z"});
    return unmerged.succeeded() && !unmerged.out.empty();
}
