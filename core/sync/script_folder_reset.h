#pragma once
// A cycle that commits nothing leaves the script's ".quenby" folder as it
// found it, so the folder does not look unpushed for good after every pull.

#include <map>
#include <optional>
#include <string>

// What the script's folder held before the script ran: each entry by its path
// relative to the project folder, "/"-separated, with a file's content
// (nothing for a folder, or a file that could not be read).
using ScriptFolderEntries = std::map<std::string, std::optional<std::string>>;

ScriptFolderEntries script_folder_entries(const std::string& folder);

// After the cycle has unstaged what it staged there: puts the script
// folder's tracked files back to the index's content (the committed one,
// unless the user staged another). Of the files git does not track, those absent from
// `before` are removed (with the folders that leaves empty), and those the
// script rewrote get their content from `before` back; the rest, the user's
// among them, are left alone.
void reset_script_folder(const std::string& folder, const ScriptFolderEntries& before);
