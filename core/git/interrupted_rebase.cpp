#include "git/interrupted_rebase.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/text_util.h"
#include "git/git_folder.h"
#include "git/git_runner.h"
#include "git/pull_marker.h"

namespace {
constexpr const char* kAutostashMessage = "Quenby Dade: your edits from a pull that was cut off";
constexpr const char* kWorkTreeMessage = "Quenby Dade: changes found in the folder after a pull was cut off";

std::optional<std::string> read_trimmed(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    std::string trimmed = trim_unicode(text.str());
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Drops the stash entry that holds `commit`, if there is one.
void drop_stash_entry(const std::string& folder, const std::string& commit) {
    Outcome list = run_git_stdout(folder, {"stash", "list", "--format=%gd %H"});
    if (!list.ok) return;
    for (std::string_view line : split_terminated(list.text, '\n')) {
        size_t space = line.find(' ');
        if (space != std::string_view::npos && line.substr(space + 1) == commit) {
            run_git(folder, {"stash", "drop", "-q", std::string(line.substr(0, space))});
            return;
        }
    }
}
}  // namespace

std::optional<RebaseRecovery> recover_interrupted_rebase(const std::string& folder) {
    std::optional<std::filesystem::path> git_dir = git_folder(folder);
    if (!git_dir) return std::nullopt;
    std::optional<std::filesystem::path> found = rebase_state_folder(*git_dir);
    if (!found) {
        drop_stale_pull_marker(*git_dir);
        return std::nullopt;
    }
    // Without the marker the user began it: theirs to finish.
    if (!pull_marker_found(*git_dir)) return std::nullopt;
    const std::filesystem::path& state = *found;
    std::error_code error;

    // A stop git made on purpose (a conflict, or an "edit" of the user's own
    // rebase) names its commit; a run that was cut off never got that far.
    Outcome unmerged = run_git_stdout(folder, {"diff", "--name-only", "--diff-filter=U", "-z"});
    if (!unmerged.ok || !unmerged.text.empty()) return std::nullopt;
    if (std::filesystem::exists(state / "stopped-sha", error)) return std::nullopt;

    // Everything safe first: whatever fails below, no edit is lost.
    std::optional<std::string> autostash = read_trimmed(state / "autostash");
    if (autostash) run_git(folder, {"stash", "store", "-m", kAutostashMessage, *autostash});
    std::optional<std::string> work_tree = git_output_trimmed(folder, {"stash", "create"});
    if (work_tree) run_git(folder, {"stash", "store", "-m", kWorkTreeMessage, *work_tree});
    bool folder_saved = work_tree.has_value();

    Outcome abort = run_git(folder, {"rebase", "--abort"});
    if (!abort.ok) {
        // A file that is untracked here but tracked where the pull began
        // blocks the way back. Moving every change (untracked ones too) into
        // the stash list clears it without losing any of them.
        Outcome moved = run_git(folder, {"stash", "push", "--include-untracked", "-m", kWorkTreeMessage});
        if (moved.ok) {
            folder_saved = true;
            abort = run_git(folder, {"rebase", "--abort"});
        }
    }
    if (!abort.ok) {
        std::string text = "A pull was cut off while it ran and could not be undone: " + trim_unicode(abort.text);
        if (autostash || work_tree) text += " Your edits are saved in git stash list.";
        return RebaseRecovery{false, text};
    }

    // The abort re-applied the autostash from its own copy; ours is then a duplicate.
    bool edits_back = true;
    if (autostash) {
        Outcome status = run_git_stdout(folder, {"status", "--porcelain", "--untracked-files=no"});
        edits_back = status.ok && !trim_unicode(status.text).empty();
        if (edits_back) drop_stash_entry(folder, *autostash);
    }
    drop_stale_pull_marker(*git_dir);
    std::string text = "A pull was cut off while it ran; it was undone";
    text += edits_back ? " and your edits are back in the folder." : ". Your edits are saved in git stash list.";
    if (folder_saved) text += " Changes found in the folder after the pull was cut off are saved in git stash list.";
    return RebaseRecovery{true, text};
}

Outcome run_marked_pull(const std::string& folder, const std::function<Outcome()>& pull) {
    PullMarker marker(folder);
    return pull();
}
