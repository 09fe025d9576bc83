/*
 * Tells a folder's disappearance and return through one shared map, state.missing_folders, keyed
 * by folder path. The look that inserts a folder stores the status held until then and does the
 * telling; the look that erases it puts that status back. Inserting and erasing happen under the
 * map's lock, so two threads looking at once cannot both tell the same change.
 */
#include "sync/folder_presence.h"

#include <cerrno>
#include <optional>

#include <sys/stat.h>

#include "git/git_failure.h"
#include "state/status_report.h"

namespace {
constexpr const char* kBackDetail = "Folder found again; syncing resumes.";

// Gone means nothing (or no folder) at the path; a folder we may not look
// into is there, and git says what is wrong with it.
bool folder_is_gone(const std::string& folder) {
    struct stat info;
    // Any other failure of stat, such as EACCES, counts as present.
    if (::stat(folder.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
    return !S_ISDIR(info.st_mode);
}

std::optional<ProjectStatus> current_status(AppState& state, const std::string& id) {
    auto statuses = state.statuses.lock();
    auto found = statuses->find(id);
    // A status of a run in progress is no status to come back to.
    if (found == statuses->end() || found->second.state == ProjectState::Syncing) return std::nullopt;
    return found->second;
}
}  // namespace

FolderPresence check_folder_presence(AppState& state, AppHandle& app, const Project& project) {
    if (folder_is_gone(project.folder)) {
        std::optional<ProjectStatus> before = current_status(state, project.id);
        // try_emplace inserts only a folder not yet listed, so a later look keeps the status
        // stored first and tells nothing.
        if (!state.missing_folders.lock()->try_emplace(project.folder, std::move(before)).second)
            return FolderPresence::Missing;
        const std::string detail = folder_not_found_text(project.folder);
        set_project_status(state, app, project.id, ProjectState::Pending, detail);
        notify_user(app, project.name + ": " + detail);
        return FolderPresence::Missing;
    }
    std::optional<ProjectStatus> before;
    {
        auto missing = state.missing_folders.lock();
        auto found = missing->find(project.folder);
        if (found == missing->end()) return FolderPresence::Present;
        before = std::move(found->second);
        missing->erase(found);
    }
    // Empty when the project had no status or was Syncing as the folder vanished.
    if (before)
        set_project_status(state, app, project.id, before->state, before->detail);
    else
        set_project_status(state, app, project.id, ProjectState::Synced, kBackDetail);
    return FolderPresence::Back;
}

bool told_folder_missing(AppState& state, AppHandle& app, const Project& project, const std::string& git_text) {
    // The text is tested first, so other failures skip the look at the folder.
    return classify_git_failure(git_text) == GitFailure::FolderMissing &&
           check_folder_presence(state, app, project) == FolderPresence::Missing;
}
