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

// Like path_relative_to, with ".." in either path taken lexically, as PathLess
// takes it: "/a/r/x.md" lies under "/a/x/../r".
std::optional<std::string> path_relative_to_lexically(std::string_view path, std::string_view folder,
                                                      char separator = '/');

// Orders paths by their components with ".." taken lexically, so "a//b",
// "a/./b" and "a/x/../b" are one key.
struct PathLess {
    bool operator()(std::string_view a, std::string_view b) const;
};

// The form in which the watcher names a folder and everything under it:
// absolute (against our working folder), lexically normal ("." and ".." taken
// away without looking at links), no trailing separator.
std::string normal_folder_form(std::string_view folder);

// The file system's join of a folder and a relative text.
std::string join_path(std::string_view folder, std::string_view relative);
