/*
 * Keeps the latest status per project id and passes every store on to the handle; readers get a
 * copy made under the lock.
 */
#include "state/status_report.h"

#include "base/build_constants.h"
#include "state/events.h"

void set_project_status(AppState& state, AppHandle& app, const std::string& id, ProjectState status,
                        const std::string& detail) {
    // A copy of its own, so the handle gets this call's values even if another thread replaces the
    // entry meanwhile.
    ProjectStatus stored{id, status, detail};
    {
        auto statuses = state.statuses.lock();
        (*statuses)[id] = stored;
    }
    app.project_status_set(stored);
    emit_status(app, status);
}

std::vector<ProjectStatus> project_statuses(AppState& state) {
    auto statuses = state.statuses.lock();
    std::vector<ProjectStatus> out;
    out.reserve(statuses->size());
    for (const auto& [id, status] : *statuses) out.push_back(status);
    return out;
}

void notify_user(AppHandle& app, const std::string& body) {
    app.show_notification(kProductName, body);
}
