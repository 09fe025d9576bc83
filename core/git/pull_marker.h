#pragma once
// A file in the repository's git folder that says the rebase under way there
// was begun by a pull of ours, so that only such a rebase is ever undone: a
// rebase the user began (an interactive one stopped at "break", "edit" or a
// failed "exec") looks just like a cut-off pull otherwise.

#include <filesystem>
#include <string>

// Lives for one pull of ours in `folder`. Leaves the marker, unless a rebase
// is under way already (then not ours). At its end the marker goes, unless a
// rebase is still under way (a conflict to resolve, an undo that failed) or
// another pull of ours runs there.
class PullMarker {
public:
    explicit PullMarker(const std::string& folder);
    ~PullMarker();
    PullMarker(const PullMarker&) = delete;
    PullMarker& operator=(const PullMarker&) = delete;

    // True when this pull left the marker and is the only pull of ours in the
    // folder: a rebase found there now is its own.
    bool sole_owner() const;

private:
    std::filesystem::path git_dir_;  // empty outside a repository
    bool written_ = false;
};

bool pull_marker_found(const std::filesystem::path& git_dir);

// Removes a marker that no rebase needs any more: none under way, and no pull
// of ours running in this repository.
void drop_stale_pull_marker(const std::filesystem::path& git_dir);
