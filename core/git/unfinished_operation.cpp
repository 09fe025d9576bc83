/*
 * Decides whether a folder is held by a git operation or a detached HEAD, and words the holds that
 * the user is told about. The checks run from the most specific to the least, and the first match
 * wins. Rebase state comes before the HEAD check because a rebase detaches HEAD itself and would
 * otherwise be reported as a plain detached HEAD. Files in the git folder are read first; git is
 * started only for what they cannot tell.
 */
#include "git/unfinished_operation.h"

#include <filesystem>
#include <system_error>

#include "git/git_folder.h"
#include "git/git_runner.h"
#include "git/head_file.h"
#include "git/pull_marker.h"

namespace {
// Looks at the entry itself, so a symbolic link whose target is gone still counts as present.
bool exists_in(const std::filesystem::path& git_dir, const char* name) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(git_dir / name, error));
}
}  // namespace

FolderHold folder_hold(const std::string& folder) {
    // A linked work tree's state files live in its own git folder.
    std::optional<std::filesystem::path> found = git_folder(folder);
    if (!found) return FolderHold::None;
    const std::filesystem::path& git_dir = *found;
    if (std::optional<std::filesystem::path> rebase = rebase_state_folder(git_dir)) {
        if (exists_in(*rebase, "applying")) return FolderHold::Operation;  // git am, which shares the folder
        // The marker is the only thing that tells our pull's rebase from the user's.
        return pull_marker_found(git_dir) ? FolderHold::Operation : FolderHold::UsersRebase;
    }
    // Reached only with no rebase under way, so a leftover marker cannot make a later rebase of
    // the user's pass for ours.
    drop_stale_pull_marker(git_dir);
    for (const char* marker : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD"})
        if (exists_in(git_dir, marker)) return FolderHold::Operation;
    ProcessResult unmerged = run_git_process(folder, {"ls-files", "--unmerged", "-z"});
    // Any output means at least one unmerged path; a failed run proves nothing and falls through
    // to the HEAD checks.
    if (unmerged.succeeded() && !unmerged.out.empty()) return FolderHold::Operation;
    // git is asked about HEAD only when the file could not be read.
    if (std::optional<HeadState> head = read_head(git_dir)) return head->detached ? FolderHold::DetachedHead : FolderHold::None;
    // Exit 1 is git's word for a HEAD that names no branch; anything else (no
    // repository, a failed start) is not.
    ProcessResult head = run_git_process(folder, {"symbolic-ref", "-q", "HEAD"});
    if (head.started && head.exited_normally && head.exit_code == 1) return FolderHold::DetachedHead;
    return FolderHold::None;
}

std::string folder_hold_text(FolderHold hold) {
    // With no default label, a compiler that checks switches over enums can point here when a hold
    // is added.
    switch (hold) {
    case FolderHold::UsersRebase:
        return "A rebase you started is in progress; syncing resumes when it ends.";
    case FolderHold::DetachedHead:
        return "The folder is not on a branch (detached HEAD); syncing resumes when you check out a branch.";
    case FolderHold::None:
    case FolderHold::Operation:
        break;
    }
    return {};
}

bool has_unfinished_operation(const std::string& folder) {
    return folder_hold(folder) != FolderHold::None;
}
