#pragma once
// Ties a project to a local folder: an existing checkout (pulled) or an empty
// folder (cloned into).

#include <optional>
#include <string>
#include <vector>

#include "state/app_handle.h"
#include "state/app_state.h"
#include "base/result.h"

// Success or failure, each with one sentence for the user. Runs git (and
// possibly a clone) on the calling thread without a lock; only the final
// record, save, Watch and status happen under `config`. A failure records,
// saves, watches and announces nothing.
Outcome link_folder(AppState& state, AppHandle& app, const std::string& folder, const std::string& name,
                    const std::string& github_repo, bool team, const std::optional<std::string>& cloud_project_id);

// Removes every project whose folder is `folder` or whose id is `id` (exact
// text comparisons), keeping the others in order.
void drop_projects_with_folder_or_id(std::vector<Project>& projects, const std::string& folder,
                                     const std::string& id);
