#pragma once
// The one path model: paths compare by components, "/" and "\" both separate
// (on every platform), empty and "." components are skipped, ".." takes away
// the component before it (lexically, without looking at links), and names
// compare exactly (case-sensitive).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The components as written ("." and empty ones skipped, ".." kept); a leading
// separator is a root component of its own. The views point into `path`.
std::vector<std::string_view> path_components(std::string_view path);

// True when the folder's components are a leading run of the path's; the
// folder itself lies under itself. "/a/r/x.md" lies under "/a/x/../r".
bool path_lies_under(std::string_view path, std::string_view folder);

// The path's components after the folder's, joined with `separator`; "" for
// the folder itself; nothing when the path does not lie under the folder.
std::optional<std::string> path_relative_to(std::string_view path, std::string_view folder, char separator = '/');

// The path's text after the folder, exactly as written, so a "\" inside a
// Linux file name stays in the name; "" for the folder itself; nothing when
// the path does not lie under the folder. A path whose part below the folder
// holds ".." comes back as its components joined with "/".
std::optional<std::string> path_text_below(std::string_view path, std::string_view folder);

// Orders paths by their components with ".." taken lexically, so "a//b",
// "a/./b" and "a/x/../b" are one key, and every path under a folder follows
// the folder in one run.
struct PathLess {
    bool operator()(std::string_view a, std::string_view b) const;
};

// The form in which the watcher names a folder and everything under it:
// absolute (against our working folder), lexically normal ("." and ".." taken
// away without looking at links), no trailing separator.
std::string normal_folder_form(std::string_view folder);

// The file system's join of a folder and a relative text.
std::string join_path(std::string_view folder, std::string_view relative);
