/*
 * Finds a project by id or by a path inside its folder, scanning from the front so that the
 * earlier entry wins a tie.
 */
#include "config/projects_lookup.h"

#include <algorithm>

#include "base/paths.h"

bool project_matches_id(const Project& project, const std::string& id) {
    return project.id == id || project.cloud_project_id == id;
}

std::optional<std::string> find_project_folder(const std::vector<Project>& projects, const std::string& id) {
    auto first = std::find_if(projects.begin(), projects.end(), [&](const Project& p) { return project_matches_id(p, id); });
    // Only the first match counts: when it is unlinked the result is empty, even if a later
    // project with that id has a folder.
    if (first == projects.end() || first->folder.empty()) return std::nullopt;
    return first->folder;
}

std::optional<PathOwner> owning_project(const std::vector<Project>& projects, std::string_view path) {
    std::optional<PathOwner> owner;
    std::size_t owner_depth_below = 0;
    for (std::size_t i = 0; i < projects.size(); ++i) {
        if (projects[i].folder.empty()) continue;
        std::optional<std::string> below = path_relative_to(path, projects[i].folder);
        if (!below) continue;
        // Fewer components left below the folder: a deeper folder. Counted on
        // the lexical form, so "/a/x/../r" is as deep as "/a/r".
        const std::size_t depth_below = path_components(*below).size();
        // For "/a/r/x.md", folder "/a" leaves two components and "/a/r" one, so "/a/r" wins in
        // either list order.
        if (owner && depth_below >= owner_depth_below) continue;
        owner = PathOwner{i, path_text_below(path, projects[i].folder).value_or("")};
        owner_depth_below = depth_below;
    }
    return owner;
}
