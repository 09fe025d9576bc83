#pragma once
// Names whose changes the sync worker never takes in.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include <fnmatch.h>

inline constexpr std::array<std::string_view, 4> IGNORED_COMPONENTS = {".git", "target", ".angular", "node_modules"};
inline constexpr std::string_view IGNORED_FILE_NAME = ".DS_Store";
inline constexpr std::string_view SCRIPT_FOLDER_NAME = ".quenby";

// True for a path component named like one of IGNORED_COMPONENTS (exact bytes);
// no folder of that name is watched below a watched folder.
inline bool is_ignored_dir_name(std::string_view name) {
    return std::find(IGNORED_COMPONENTS.begin(), IGNORED_COMPONENTS.end(), name) != IGNORED_COMPONENTS.end();
}

// Files editors keep beside the document while it is open or being saved:
// vim's swap files and the probe it writes to test the folder, Emacs locks and
// auto-saves, LibreOffice locks, and the temporary files of editors that save
// by rename. They hold the user's unsaved text and paths, so the worker never
// stages them. Glob patterns on the last component, in git's glob syntax too.
inline constexpr std::array<std::string_view, 7> EDITOR_WORK_FILE_PATTERNS = {
    ".*.sw[a-p]", "4913", ".#*", "#*#", ".~lock.*#", ".goutputstream-*", ".*.kate-swp"};

inline bool is_editor_work_file(std::string_view name) {
    const std::string text(name);
    return std::any_of(EDITOR_WORK_FILE_PATTERNS.begin(), EDITOR_WORK_FILE_PATTERNS.end(),
                       [&](std::string_view pattern) { return fnmatch(std::string(pattern).c_str(), text.c_str(), 0) == 0; });
}
