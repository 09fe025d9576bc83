// STUB: replaced by the project operations.
#include "project_ops.h"

// Returns a copy, so the caller can go through the list without holding the config lock.
std::vector<Project> list_projects(AppState& state) { return state.config.lock()->projects; }
Preferences get_preferences(AppState& state) { return state.config.lock()->preferences; }
// Answers the preferences as stored, not the ones passed in.
Preferences set_preferences(AppState& state, AppHandle&, const Preferences&) { return get_preferences(state); }
void set_commit_author(AppState&, const std::string&, const std::string&) {}
bool install_project(AppState&, const std::string&, const std::string&, const std::string&, bool) { return false; }
bool unlink_folder(AppState&, const std::string&) { return false; }
bool unlink_project(AppState&, const std::string&) { return true; }
bool set_cloud_project_id(AppState&, const std::string&, const std::string&) { return false; }
std::optional<std::string> find_project_folder(const std::vector<Project>& projects, const std::string& id) {
    // The first match ends the search even when its folder is empty: if an unlinked project and a
    // later linked one both match, the answer is still nothing.
    for (const auto& p : projects)
        if (p.id == id || p.cloud_project_id == id) return p.folder.empty() ? std::nullopt : std::optional(p.folder);
    return std::nullopt;
}
void apply_run_on_startup(AppHandle& app, bool enabled) { app.set_launch_at_login(enabled); }
