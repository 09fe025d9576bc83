#pragma once
// Ties a project to a local folder: an existing checkout (pulled) or an empty
// folder (cloned into).

#include <optional>
#include <string>

#include "app_handle.h"
#include "app_state.h"
#include "result.h"

// Success or failure, each with one sentence for the user.
Outcome link_folder(AppHandle& app, AppState& state, const std::string& folder, const std::string& name,
                    const std::string& github_repo, bool team, const std::optional<std::string>& cloud_project_id);
