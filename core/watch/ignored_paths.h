#pragma once
// Names whose changes the sync worker never takes in.

#include <algorithm>
#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 4> IGNORED_COMPONENTS = {".git", "target", ".angular", "node_modules"};
inline constexpr std::string_view IGNORED_FILE_NAME = ".DS_Store";
inline constexpr std::string_view SCRIPT_FOLDER_NAME = ".quenby";

// True for a path component named like one of IGNORED_COMPONENTS (exact bytes);
// no folder of that name is watched below a watched folder.
inline bool is_ignored_dir_name(std::string_view name) {
    return std::find(IGNORED_COMPONENTS.begin(), IGNORED_COMPONENTS.end(), name) != IGNORED_COMPONENTS.end();
}
