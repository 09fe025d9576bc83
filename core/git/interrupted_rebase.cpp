#include "git/interrupted_rebase.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/text_util.h"
#include "git/git_folder.h"
#include "git/git_runner.h"
#include "git/pull_marker.h"

namespace {
constexpr const char* kAutostashMessage = "Quenby Dade: your edits from a pull that was cut off";
constexpr const char* kWorkTreeMessage = "Quenby Dade: changes found in the folder after a pull was cut off";

// How the user hears of it: at start-up the pull ended unseen, long ago.
struct Words {
    const char* lead;
    const char* after;
};
Words words_for(RecoveryMoment moment) {
    if (moment == RecoveryMoment::AtStart) return {"A pull was cut off while it ran", "after the pull was cut off"};
    return {"The pull stopped partway", "after the pull stopped"};
}

std::optional<std::string> read_trimmed(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    std::string trimmed = trim_unicode(text.str());
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// The selector ("stash@{n}") of the stash entry that holds `commit`, if any.
std::optional<std::string> stash_entry_of(const std::string& folder, const std::string& commit) {
    Outcome list = run_git_stdout(folder, {"stash", "list", "--format=%gd %H"});
    if (!list.ok) return std::nullopt;
    for (std::string_view line : split_terminated(list.text, '\n')) {
        size_t space = line.find(' ');
        if (space != std::string_view::npos && line.substr(space + 1) == commit) return std::string(line.substr(0, space));
    }
    return std::nullopt;
}

// The paths whose content differs between two commits, as git's raw bytes.
std::optional<std::set<std::string>> paths_differing(const std::string& folder, const std::string& a, const std::string& b) {
    ProcessResult run = run_git_process(folder, {"diff-tree", "-r", "-z", "--name-only", "--no-renames", a, b});
    if (!run.succeeded()) return std::nullopt;
    std::set<std::string> paths;
    for (std::string_view path : split_terminated(run.out, '\0'))
        if (!path.empty()) paths.emplace(path);
    return paths;
}

// True when every change of the work tree's stash `saved` only brings a path
// to where the rebase was taking it or back to where it began: the checkout's
// own half-done work, which the abort puts right, not an edit of the user's.
bool only_the_checkouts_work(const std::string& folder, const std::string& saved, const std::string& onto,
                             const std::string& orig_head) {
    auto changed = paths_differing(folder, saved + "^1", saved);
    auto from_onto = paths_differing(folder, saved, onto);
    auto from_orig = paths_differing(folder, saved, orig_head);
    if (!changed || !from_onto || !from_orig) return false;
    for (const std::string& path : *changed)
        if (from_onto->contains(path) && from_orig->contains(path)) return false;
    return true;
}

// Untracked files that hold exactly what `onto` has at their path were written
// by the checkout that stopped (git refuses to check out over an untracked
// file); left, they would block the next pull and pass for the user's edits.
void remove_checkout_leftovers(const std::string& folder, const std::string& onto) {
    std::optional<std::string> top = git_output_trimmed(folder, {"rev-parse", "--show-toplevel"});
    if (!top) return;
    ProcessResult untracked = run_git_process(*top, {"ls-files", "-z", "--others", "--exclude-standard"});
    if (!untracked.succeeded() || untracked.out.empty()) return;
    ProcessResult listing = run_git_process(*top, {"ls-tree", "-r", "-z", "--full-tree", onto});
    if (!listing.succeeded()) return;
    std::map<std::string, std::string, std::less<>> blob_at;  // path -> object name
    for (std::string_view entry : split_terminated(listing.out, '\0')) {
        size_t tab = entry.find('\t');
        if (tab == std::string_view::npos || !entry.starts_with("100")) continue;  // regular files only
        std::string_view meta = entry.substr(0, tab);
        blob_at.emplace(std::string(entry.substr(tab + 1)), std::string(meta.substr(meta.rfind(' ') + 1)));
    }
    std::vector<std::string> candidates;
    for (std::string_view path : split_terminated(untracked.out, '\0')) {
        if (path.empty() || path.find('\n') != std::string_view::npos || !blob_at.contains(path)) continue;
        struct stat info;
        if (::lstat((*top + "/" + std::string(path)).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            candidates.emplace_back(path);
    }
    if (candidates.empty()) return;
    std::string input;
    for (const std::string& path : candidates) input += path + "\n";
    ProcessResult hashed = run_git_process(*top, {"hash-object", "--stdin-paths"}, input);
    if (!hashed.succeeded()) return;
    std::vector<std::string_view> names = split_terminated(hashed.out, '\n');
    if (names.size() != candidates.size()) return;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (names[i] != blob_at.find(candidates[i])->second) continue;
        std::error_code error;
        std::filesystem::path file = std::filesystem::path(*top) / candidates[i];
        std::filesystem::remove(file, error);
        // Folders the checkout made for them go too, once empty.
        for (std::filesystem::path dir = file.parent_path(); !error && dir != *top && dir.has_relative_path();
             dir = dir.parent_path())
            if (!std::filesystem::remove(dir, error)) break;
    }
}
}  // namespace

std::optional<RebaseRecovery> recover_interrupted_rebase(const std::string& folder, RecoveryMoment moment) {
    std::optional<std::filesystem::path> git_dir = git_folder(folder);
    if (!git_dir) return std::nullopt;
    std::optional<std::filesystem::path> state = rebase_state_folder(*git_dir);
    if (!state) {
        drop_stale_pull_marker(*git_dir);
        return std::nullopt;
    }
    // Without the marker the user began it: theirs to finish.
    if (moment == RecoveryMoment::AtStart && !pull_marker_found(*git_dir)) return std::nullopt;

    // A conflict waits for the user. So, at start-up, does any stop that names
    // its commit: a resolution may be staged there, not yet continued. Right
    // after our pull failed, nobody has resolved anything.
    Outcome unmerged = run_git_stdout(folder, {"diff", "--name-only", "--diff-filter=U", "-z"});
    if (!unmerged.ok || !unmerged.text.empty()) return std::nullopt;
    std::error_code error;
    if (moment == RecoveryMoment::AtStart && std::filesystem::exists(*state / "stopped-sha", error)) return std::nullopt;
    const Words words = words_for(moment);

    // Everything safe first: whatever fails below, no edit is lost. The pull
    // itself may have listed the autostash already (autostash.h).
    std::optional<std::string> autostash = read_trimmed(*state / "autostash");
    bool autostash_stored_here = false;
    if (autostash && !stash_entry_of(folder, *autostash))
        autostash_stored_here = run_git(folder, {"stash", "store", "-m", kAutostashMessage, *autostash}).ok;
    std::optional<std::string> onto = read_trimmed(*state / "onto");
    std::optional<std::string> orig_head = read_trimmed(*state / "orig-head");
    std::optional<std::string> work_tree = git_output_trimmed(folder, {"stash", "create"});
    if (work_tree && onto && orig_head && only_the_checkouts_work(folder, *work_tree, *onto, *orig_head))
        work_tree.reset();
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
        std::string text = std::string(words.lead) + " and could not be undone: " + trim_unicode(abort.text);
        if (autostash || work_tree) text += " Your edits are saved in git stash list.";
        return RebaseRecovery{false, text};
    }
    if (onto) remove_checkout_leftovers(folder, *onto);
    drop_stale_pull_marker(*git_dir);

    // The abort re-applied the autostash from its own copy; ours is then a duplicate.
    bool edits_back = true;
    if (autostash) {
        Outcome status = run_git_stdout(folder, {"status", "--porcelain", "--untracked-files=no"});
        edits_back = status.ok && !trim_unicode(status.text).empty();
        if (edits_back && autostash_stored_here)
            if (std::optional<std::string> entry = stash_entry_of(folder, *autostash))
                run_git(folder, {"stash", "drop", "-q", *entry});
    }
    std::string text = std::string(words.lead) + "; it was undone";
    if (!autostash) text += ".";
    else text += edits_back ? " and your edits are back in the folder." : ". Your edits are saved in git stash list.";
    if (folder_saved) text += std::string(" Changes found in the folder ") + words.after + " are saved in git stash list.";
    return RebaseRecovery{true, text};
}

Outcome run_marked_pull(const std::string& folder, const std::function<Outcome()>& pull) {
    PullMarker marker(folder);
    Outcome outcome = pull();
    if (outcome.ok || !marker.sole_owner()) return outcome;
    if (std::optional<RebaseRecovery> recovery = recover_interrupted_rebase(folder, RecoveryMoment::AfterOwnPull)) {
        if (!outcome.text.empty() && outcome.text.back() != '\n') outcome.text += '\n';
        outcome.text += recovery->text;
    }
    return outcome;
}
