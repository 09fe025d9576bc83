#include "git/unfinished_operation.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/regular_file.h"
#include "git/git_runner.h"

namespace {
bool exists_in(const std::filesystem::path& git_dir, const char* name) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(git_dir / name, error));
}

// The repository's own folder when the work tree's top names it, as a folder
// or as a "gitdir: " file (a linked work tree, a submodule); else git's word.
std::optional<std::filesystem::path> git_folder(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path dot_git = std::filesystem::path(folder) / ".git";
    auto status = std::filesystem::symlink_status(dot_git, error);
    if (std::filesystem::is_directory(status)) return dot_git;
    if (std::filesystem::is_regular_file(status)) {
        std::string text = read_regular_file(dot_git.string()).value_or("");
        std::string line = text.substr(0, text.find('\n'));
        if (line.ends_with('\r')) line.pop_back();
        if (line.starts_with("gitdir: ")) {
            std::filesystem::path target = line.substr(8);
            return target.is_absolute() ? target : std::filesystem::path(folder) / target;
        }
    }
    // --absolute-git-dir answers absolutely on every git since 2.13.
    ProcessResult dir = run_git_process(folder, {"rev-parse", "--absolute-git-dir"});
    if (!dir.succeeded()) return std::nullopt;
    std::string text = dir.out;
    if (text.ends_with('\n')) text.pop_back();  // only git's line end: a folder name may end in a blank
    if (!std::filesystem::path(text).is_absolute()) return std::nullopt;
    return std::filesystem::path(text);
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
