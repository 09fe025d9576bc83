#pragma once
// Operations behind the panel's commands that change or read the stored
// configuration without running git.

#include <optional>
#include <string>
#include <vector>

#include "app_handle.h"
#include "app_state.h"

std::vector<Project> list_projects(AppState& state);
Preferences get_preferences(AppState& state);
Preferences set_preferences(AppState& state, AppHandle& app, const Preferences& preferences);
void set_commit_author(AppState& state, const std::string& name, const std::string& email);
bool install_project(AppState& state, const std::string& id, const std::string& name, const std::string& github_repo,
                     bool team);
bool unlink_folder(AppState& state, const std::string& id);
bool unlink_project(AppState& state, const std::string& id);
bool set_cloud_project_id(AppState& state, const std::string& id, const std::string& cloud_project_id);

// The folder of the first project matching `id` (id or cloud id); nothing when
// none matches or that project is unlinked. The caller holds the config lock.
std::optional<std::string> find_project_folder(const std::vector<Project>& projects, const std::string& id);

void apply_run_on_startup(AppHandle& app, bool enabled);
