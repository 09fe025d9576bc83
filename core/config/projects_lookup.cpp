#include "config/projects_lookup.h"

#include <algorithm>

#include "base/paths.h"

bool project_matches_id(const Project& project, const std::string& id) {
    return project.id == id || project.cloud_project_id == id;
}

std::optional<std::string> find_project_folder(const std::vector<Project>& projects, const std::string& id) {
    auto first = std::find_if(projects.begin(), projects.end(), [&](const Project& p) { return project_matches_id(p, id); });
    if (first == projects.end() || first->folder.empty()) return std::nullopt;
    return first->folder;
}

std::optional<PathOwner> owning_project(const std::vector<Project>& projects, std::string_view path) {
    for (std::size_t i = 0; i < projects.size(); ++i) {
        if (projects[i].folder.empty()) continue;
        if (auto relative = path_text_below(path, projects[i].folder)) return PathOwner{i, std::move(*relative)};
    }
    return std::nullopt;
}
