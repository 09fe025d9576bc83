#pragma once
// Freedesktop desktop entries and the per-user folders they live in.

#include <string>
#include <vector>

// $XDG_CONFIG_HOME, else ~/.config; $XDG_DATA_HOME, else ~/.local/share.
// Empty when neither the variable nor HOME is usable.
std::string xdg_config_home();
std::string xdg_data_home();

// One Exec argument, quoted when it holds a character the format reserves.
std::string quote_exec_argument(const std::string& argument);

// Writes `text` to `path` through a temporary file in the same folder, making
// the folder first. False on any failure (the old file is then untouched).
bool write_file_atomically(const std::string& path, const std::string& text);
