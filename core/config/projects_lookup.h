#pragma once
// Finding a project in the list: by id (the by-id rule) and by a path in its folder.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/records.h"

// True when the project's id or cloud id equals `id` exactly; callers take the
// first match in list order.
bool project_matches_id(const Project& project, const std::string& id);

// The folder of the first project matching `id` (id or cloud id); nothing when
// none matches or that project is unlinked. The caller holds the config lock.
std::optional<std::string> find_project_folder(const std::vector<Project>& projects, const std::string& id);

// The project a path belongs to, and the path's part below that project's folder.
struct PathOwner {
    std::size_t index;     // place in the project list
    std::string relative;  // the path's text below the folder, as path_text_below gives it
};

// The linked project whose folder holds `path` most closely: with one linked
// folder cloned inside another, the inner one owns what lies in it (the outer
// one never stages a nested repository); the first in list order among equal
// folders. Paths compare by components ("/" and "\" both separate, names
// case-sensitive) with ".." taken lexically, since the watcher names paths
// under a folder's normal form while config.json keeps the user's text.
std::optional<PathOwner> owning_project(const std::vector<Project>& projects, std::string_view path);
