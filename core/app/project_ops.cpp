/*
 * Edits the project list and the preferences that AppState keeps behind its config lock. A change
 * is made in memory and saved to config.json under one hold of that lock, so the file and the
 * memory move together. When a folder stops being linked, the sync worker is told through an
 * Unwatch on the state's channel. Where config and tx are both held, config is taken first, as
 * link_folder does.
 */
#include "app/project_ops.h"

#include <algorithm>
#include <utility>

#include "config/config_store.h"
#include "git/git_author.h"
#include "base/text_util.h"

namespace {
// Works on a const or a mutable list; nullptr when nothing matches.
template <class Projects>
auto first_matching(Projects& projects, const std::string& id) -> decltype(&projects.front()) {
    // The result points into the vector, so it is good only while the config lock is held and
    // nothing is added or erased.
    auto it = std::find_if(projects.begin(), projects.end(), [&](const Project& p) { return project_matches_id(p, id); });
    return it == projects.end() ? nullptr : &*it;
}

void drop_projects_matching_id(std::vector<Project>& projects, const std::string& id) {
    std::erase_if(projects, [&](const Project& p) { return project_matches_id(p, id); });
}

// A failed send means the worker is gone; nothing is left to stop watching.
void send_unwatch(AppState& state, std::string folder) {
    auto tx = state.tx.lock();
    tx->send(Unwatch{std::move(folder)});
}
}  // namespace

std::vector<Project> list_projects(AppState& state) { return state.config.lock()->projects; }

Preferences get_preferences(AppState& state) { return state.config.lock()->preferences; }

Preferences set_preferences(AppState& state, AppHandle& app, const Preferences& preferences) {
    auto config = state.config.lock();
    Preferences& stored = config->preferences;
    // A value out of range is moved to the nearest limit, not refused; the returned copy shows the
    // page what was really stored. The commit author is left alone here, since set_commit_author
    // owns it.
    stored.debounce_ms = std::clamp(preferences.debounce_ms, MIN_DEBOUNCE_MS, MAX_DEBOUNCE_MS);
    stored.pull_interval_secs = std::max(preferences.pull_interval_secs, MIN_PULL_INTERVAL_SECS);
    stored.run_on_startup = preferences.run_on_startup;
    stored.sync_mode = preferences.sync_mode;
    stored.invoke_url = preferences.invoke_url;
    save_config(state.config_path, *config);
    // Applied on every call so the login item follows the stored flag even if
    // it was changed outside the program.
    apply_run_on_startup(app, stored.run_on_startup);
    return stored;
}

void set_commit_author(AppState& state, const std::string& name, const std::string& email) {
    auto config = state.config.lock();
    Preferences& stored = config->preferences;
    stored.owner_name = trim_unicode(name);
    stored.owner_email = trim_unicode(email);
    // Takes effect for this run; prepare_engine sets it again from the saved preferences at the
    // next start.
    set_git_author(stored.owner_name, stored.owner_email);
    save_config(state.config_path, *config);
}

bool install_project(AppState& state, const std::string& id, const std::string& name, const std::string& github_repo,
                     bool team) {
    if (id.empty()) return false;
    auto config = state.config.lock();
    if (first_matching(config->projects, id)) return true;
    // The empty folder marks the project as not linked yet, so start-up neither prepares nor
    // watches it.
    config->projects.push_back(Project{id, name, "", github_repo, team, id});
    save_config(state.config_path, *config);
    return true;
}

bool unlink_folder(AppState& state, const std::string& id) {
    std::string folder;
    std::string project_id;
    {
        auto config = state.config.lock();
        Project* project = first_matching(config->projects, id);
        if (!project) return false;
        // Emptying the folder keeps the project listed; a second call finds it empty, sends no
        // Unwatch and still returns true.
        folder = std::exchange(project->folder, std::string());
        project_id = project->id;
        save_config(state.config_path, *config);
    }
    // tx and statuses are taken one after the other, never together.
    if (!folder.empty()) send_unwatch(state, std::move(folder));
    auto statuses = state.statuses.lock();
    // The id asked for may differ from the record's own, so a status under either is dropped.
    statuses->erase(project_id);
    statuses->erase(id);
    return true;
}

bool unlink_project(AppState& state, const std::string& id) {
    auto config = state.config.lock();
    std::string folder;
    // Copied before the erase below, which destroys the record.
    if (const Project* first = first_matching(config->projects, id)) folder = first->folder;
    drop_projects_matching_id(config->projects, id);
    save_config(state.config_path, *config);
    if (!folder.empty()) send_unwatch(state, std::move(folder));
    return true;
}

bool set_cloud_project_id(AppState& state, const std::string& id, const std::string& cloud_project_id) {
    auto config = state.config.lock();
    auto& projects = config->projects;
    auto it = std::find_if(projects.begin(), projects.end(), [&](const Project& p) { return p.id == id; });
    if (it == projects.end()) return false;
    it->cloud_project_id = cloud_project_id;
    // Linked as "p-/home/a" and given "c1", the project answers to "c1" from here on; an empty
    // value clears only the cloud id and keeps "p-/home/a".
    if (!cloud_project_id.empty()) it->id = cloud_project_id;
    save_config(state.config_path, *config);
    return true;
}

void apply_run_on_startup(AppHandle& app, bool enabled) { app.set_launch_at_login(enabled); }
