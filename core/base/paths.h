#pragma once
// Path comparison by components: "/" and "\" both separate, empty and "."
// components are skipped, names compare exactly (case-sensitive).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::vector<std::string_view> path_components(std::string_view path);

// True when the folder's components are a leading run of the path's.
bool path_lies_under(std::string_view path, std::string_view folder);

// The path's components after the folder's, joined with `separator`; nothing
// when the path does not lie under the folder.
std::optional<std::string> path_relative_to(std::string_view path, std::string_view folder, char separator = '/');

// Orders paths by their components, so "a//b" and "a/./b" are one key.
struct PathLess {
    bool operator()(std::string_view a, std::string_view b) const;
};

// The file system's join of a folder and a relative text.
std::string join_path(std::string_view folder, std::string_view relative);
