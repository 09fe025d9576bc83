#pragma once
// Where a work tree's git state lives.

#include <filesystem>
#include <optional>
#include <string>

// The repository's own folder for `folder`: its ".git" folder, the folder a
// ".git" file names (a linked work tree, a submodule), or git's answer for a
// folder deeper inside a work tree. Nothing outside a repository.
std::optional<std::filesystem::path> git_folder(const std::string& folder);

// The state folder of a rebase under way ("rebase-merge" or "rebase-apply"), if any.
std::optional<std::filesystem::path> rebase_state_folder(const std::filesystem::path& git_dir);
