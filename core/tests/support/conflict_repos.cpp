/*
 * Builds repositories whose two branches grow apart from a shared base commit, by applying lists
 * of file edits as real commits. git_ok records a failed command without stopping the setup.
 */
#include "conflict_repos.h"

void commit_edits(GitSandbox& sandbox, const std::string& folder, const FileEdits& edits,
                  const std::string& message) {
    for (const auto& [path, content] : edits) {
        if (content) {
            sandbox.write_file(folder + "/" + path, *content);
            // The literal prefix keeps git from reading characters such as * or [ in a file name
            // as a pattern.
            sandbox.git_ok(folder, {"add", "--", ":(literal)" + path});
        } else {
            sandbox.git_ok(folder, {"rm", "-q", "--", ":(literal)" + path});
        }
    }
    sandbox.git_ok(folder, {"commit", "-q", "-m", message});
}

std::string make_diverged_repo(GitSandbox& sandbox, const std::string& name, const FileEdits& base,
                               const std::vector<FileEdits>& main_commits,
                               const std::vector<FileEdits>& other_commits) {
    std::string folder = sandbox.path(name);
    // Run from the root because the folder does not exist until init creates it.
    sandbox.git_ok(sandbox.root(), {"init", "-q", "-b", "main", folder});
    commit_edits(sandbox, folder, base, "base");
    sandbox.git_ok(folder, {"checkout", "-q", "-b", "other"});
    for (size_t i = 0; i < other_commits.size(); ++i)
        commit_edits(sandbox, folder, other_commits[i], "other " + std::to_string(i + 1));
    // Back to the base commit, so that the main commits do not build on the other branch.
    sandbox.git_ok(folder, {"checkout", "-q", "main"});
    for (size_t i = 0; i < main_commits.size(); ++i)
        commit_edits(sandbox, folder, main_commits[i], "main " + std::to_string(i + 1));
    return folder;
}
