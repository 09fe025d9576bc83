/*
 * Turns the hold that folder_hold finds into a status detail, and notifies when that status is
 * new. The stored status doubles as the record of having told, so no separate flag is kept.
 */
#include "sync/folder_waits.h"

#include <mutex>

#include "git/unfinished_operation.h"
#include "state/status_report.h"

namespace {
// The worker and the command thread may both find the hold at once; one tells.
std::mutex telling;

std::optional<ProjectStatus> stored_status(AppState& state, const std::string& id) {
    auto statuses = state.statuses.lock();
    auto it = statuses->find(id);
    if (it == statuses->end()) return std::nullopt;
    return it->second;
}
}  // namespace

std::optional<std::string> folder_waits(AppState& state, AppHandle& app, const Project& project) {
    const FolderHold hold = folder_hold(project.folder);
    if (hold == FolderHold::None) return std::nullopt;
    const std::string text = folder_hold_text(hold);
    // Callers test the result for a value, so even an empty detail, when no status is stored,
    // means wait.
    if (text.empty()) {
        std::optional<ProjectStatus> current = stored_status(state, project.id);
        return current ? current->detail : std::string();
    }
    // Held from the check through the setting, so a second thread finds the status already there.
    std::lock_guard lock(telling);
    std::optional<ProjectStatus> current = stored_status(state, project.id);
    if (current && current->state == ProjectState::Pending && current->detail == text) return text;
    set_project_status(state, app, project.id, ProjectState::Pending, text);
    notify_user(app, project.name + ": " + text);
    return text;
}
