#pragma once
// A linked folder that is gone (moved away, a drive not mounted) is told once
// per disappearance, and its project's status comes back with it.

#include <string>

#include "state/app_handle.h"
#include "state/app_state.h"

enum class FolderPresence { Present, Missing, Back };

// Looks at the project's folder. Found gone for the first time: its status
// becomes "pending" with "Folder not found: <folder>. Syncing resumes when it
// is back." and one notification says so; later looks only answer Missing.
// Back, once, when it is there again: the status from before is put back.
// Safe from any thread: the worker's turns and sync_now both look.
FolderPresence check_folder_presence(AppState& state, AppHandle& app, const Project& project);

// True when git's failure text says the folder is gone and it is; told as
// check_folder_presence tells it.
bool told_folder_missing(AppState& state, AppHandle& app, const Project& project, const std::string& git_text);
