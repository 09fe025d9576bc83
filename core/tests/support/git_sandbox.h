#pragma once
// Shared fixture for engine tests: a temporary folder with an isolated git
// setup (own HOME, global config, no system config, pinned locale and zone),
// local bare repositories standing in for GitHub, and clones of them.

#include <string>
#include <vector>

#include <QTemporaryDir>

#include "outcome_printer.h"
#include "base/result.h"

class GitSandbox {
public:
    GitSandbox();
    ~GitSandbox();
    GitSandbox(const GitSandbox&) = delete;
    GitSandbox& operator=(const GitSandbox&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const;

    // A bare repository reachable as https://github.com/<slug>.git through the
    // global url.insteadOf mapping (git prints the rewritten address as
    // file://<root>/github.com/<slug>.git), and as git@github.com:<slug>.git
    // through a stand-in ssh command.
    // With `seed`, it gets one commit holding README.md.
    std::string make_remote(const std::string& slug, bool seed = true);
    // A clone of the remote at root()/<relative>, with upstream set.
    std::string clone(const std::string& slug, const std::string& relative);

    // Runs git in `folder` (no author options; the sandbox's identity applies).
    Outcome git(const std::string& folder, const std::vector<std::string>& args) const;
    // Same, failing the current test when git fails; returns the output.
    std::string git_ok(const std::string& folder, const std::vector<std::string>& args) const;

    void write_file(const std::string& file, const std::string& content) const;
    std::string read_file(const std::string& file) const;
    // Writes, adds and commits one file; returns the new HEAD.
    std::string commit_file(const std::string& folder, const std::string& relative, const std::string& content,
                            const std::string& message = "edit");
    // A commit "upstream edit" of one file pushed to the remote's main from a
    // clone of its own; returns the new commit's hash.
    std::string push_upstream_commit(const std::string& slug, const std::string& file, const std::string& content);
    // The same for several files (names are bytes), each added with -f so a
    // teammate can push what the ignore rules leave out.
    std::string push_upstream_files(const std::string& slug,
                                    const std::vector<std::pair<std::string, std::string>>& files);

    // The remote's pre-receive hook refuses every push, printing `message`
    // as a protected branch does; allow_pushes takes the hook away.
    void refuse_pushes(const std::string& slug, const std::string& message);
    void allow_pushes(const std::string& slug);

    // A PATH value that holds every system program but gh.
    std::string path_without_gh() const;

private:
    QTemporaryDir dir_;
    std::string root_;
    std::vector<std::pair<std::string, std::string>> saved_env_;
    int upstream_clones_ = 0;
    void set_env(const char* name, const std::string& value);
};
