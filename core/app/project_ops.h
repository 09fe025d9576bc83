#pragma once
// Operations behind the panel's commands that change or read the stored
// configuration without running git. Each takes the config lock itself and
// writes config.json through save_config, whose failures are silent.

#include <optional>
#include <string>
#include <vector>

#include "config/projects_lookup.h"  // project_matches_id, find_project_folder
#include "state/app_handle.h"
#include "state/app_state.h"

// Copy of the project list, in list order.
std::vector<Project> list_projects(AppState& state);
// Copy of the stored preferences, as loading or set_preferences left them.
Preferences get_preferences(AppState& state);
// Stores `preferences` with debounce_ms clamped to 30000..600000 and
// pull_interval_secs raised to at least 60; its commit author is ignored.
// Saves, switches launch at login to the stored flag, and returns the stored values.
Preferences set_preferences(AppState& state, AppHandle& app, const Preferences& preferences);
// Stores the trimmed author for config.json and every later git run; always saves.
void set_commit_author(AppState& state, const std::string& name, const std::string& email);
// Appends an unlinked project whose cloud id is `id`. False only for an empty
// id; true without change when a project already matches.
bool install_project(AppState& state, const std::string& id, const std::string& name, const std::string& github_repo,
                     bool team);
// Unlinks the first matching project, stops watching its folder and drops its
// status entries (under its own id and under `id`). False when none matches.
bool unlink_folder(AppState& state, const std::string& id);
// Removes every matching project and stops watching the first match's folder.
// Always saves and answers true; status entries stay.
bool unlink_project(AppState& state, const std::string& id);
// Sets the cloud id of the project whose local id is `id`; a non-empty cloud id
// also becomes its id. False when no project has that id.
bool set_cloud_project_id(AppState& state, const std::string& id, const std::string& cloud_project_id);

// Switches launch at login; the outcome is ignored.
void apply_run_on_startup(AppHandle& app, bool enabled);
