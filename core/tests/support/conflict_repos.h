#pragma once
// Repositories made with real git whose two branches edit the same files, for
// stopping a merge, rebase or stash on conflicts.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "git_sandbox.h"

// One commit: path -> new content; nothing deletes the file.
using FileEdits = std::map<std::string, std::optional<std::string>>;

// A repository at root()/<name> with a first commit "base" holding `base`,
// then branch "other" with `other_commits` and branch "main" with
// `main_commits` (messages "other 1", "main 1", ...). "main" is checked out.
std::string make_diverged_repo(GitSandbox& sandbox, const std::string& name, const FileEdits& base,
                               const std::vector<FileEdits>& main_commits,
                               const std::vector<FileEdits>& other_commits);

// Applies one commit's edits with git add/rm and commits with `message`.
void commit_edits(GitSandbox& sandbox, const std::string& folder, const FileEdits& edits,
                  const std::string& message);
