/*
 * Finds the git folder from the file system first and starts git only when .git is neither a
 * directory nor a file with a "gitdir: " line. The folder found this way is where
 * rebase_state_folder looks for a rebase under way.
 */
#include "git/git_folder.h"

#include <system_error>

#include "base/regular_file.h"
#include "git/git_runner.h"

std::optional<std::filesystem::path> git_folder(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path dot_git = std::filesystem::path(folder) / ".git";
    // Links are not followed here, so a .git that is a symbolic link matches neither test below
    // and is left to git.
    auto status = std::filesystem::symlink_status(dot_git, error);
    if (std::filesystem::is_directory(status)) return dot_git;
    if (std::filesystem::is_regular_file(status)) {
        std::string text = read_regular_file(dot_git.string()).value_or("");
        std::string line = text.substr(0, text.find('\n'));
        if (line.ends_with('\r')) line.pop_back();
        if (line.starts_with("gitdir: ")) {
            std::filesystem::path target = line.substr(8);
            // A relative target counts from the folder holding the .git file: "gitdir:
            // ../.git/modules/x" in /w/sub gives /w/sub/../.git/modules/x.
            return target.is_absolute() ? target : std::filesystem::path(folder) / target;
        }
    }
    // --absolute-git-dir answers absolutely on every git since 2.13.
    ProcessResult dir = run_git_process(folder, {"rev-parse", "--absolute-git-dir"});
    if (!dir.succeeded()) return std::nullopt;
    std::string text = dir.out;
    if (text.ends_with('\n')) text.pop_back();  // only git's line end: a folder name may end in a blank
    // An empty answer stops here too, since an empty path is not absolute.
    if (!std::filesystem::path(text).is_absolute()) return std::nullopt;
    return std::filesystem::path(text);
}

std::optional<std::filesystem::path> rebase_state_folder(const std::filesystem::path& git_dir) {
    std::error_code error;
    for (const char* name : {"rebase-merge", "rebase-apply"})
        if (std::filesystem::is_directory(git_dir / name, error)) return git_dir / name;
    return std::nullopt;
}
