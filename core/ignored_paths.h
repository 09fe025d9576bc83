#pragma once
// Names whose changes the sync worker never takes in.

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 4> IGNORED_COMPONENTS = {".git", "target", ".angular", "node_modules"};
inline constexpr std::string_view IGNORED_FILE_NAME = ".DS_Store";
inline constexpr std::string_view SCRIPT_FOLDER_NAME = ".quenby";
