#include "repo/conflicts.h"

#include <optional>

#include <QDir>
#include <QFileInfo>

#include "git/git_failure.h"
#include "git/git_request.h"
#include "git/git_runner.h"
#include "base/paths.h"
#include "git/process_runner.h"
#include "config/projects_lookup.h"
#include "base/text_util.h"

namespace {
std::optional<std::string> project_folder(AppState& state, const std::string& id) {
    // The guard dies with this statement: no lock is held while git runs.
    return find_project_folder(state.config.lock()->projects, id);
}

std::vector<std::string> split_skipping_empty(const std::string& text, char terminator) {
    std::vector<std::string> parts;
    for (std::string_view field : split_terminated(text, terminator))
        if (!field.empty()) parts.emplace_back(field);
    return parts;
}

bool ref_exists(const std::string& folder, const std::string& ref) {
    return run_git(folder, {"rev-parse", "--verify", "--quiet", ref}).ok;
}

// Git 2.39 leaves REBASE_HEAD behind when a rebase that stopped finishes, so
// the ref alone would make every later merge or stash conflict look like a
// rebase, with the sides and the checkout option swapped. The rebase's state
// folder, which git removes at the end, must exist as well.
bool rebase_in_progress(const std::string& folder) {
    if (!ref_exists(folder, "REBASE_HEAD")) return false;
    Outcome state = run_git_stdout(folder, {"rev-parse", "--path-format=absolute", "--git-path", "rebase-merge",
                                     "--git-path", "rebase-apply"});
    if (!state.ok) return false;
    // Git before 2.31 echoes the unknown option and answers relative to the
    // folder it ran in, which is the repository's, not ours.
    const QDir repository(QString::fromStdString(folder));
    for (const std::string& path : split_skipping_empty(state.text, '\n'))
        if (QFileInfo(repository.filePath(QString::fromStdString(path))).isDir()) return true;
    return false;
}

// Where the conflicted index came from, which decides which stage holds the
// user's side. A merge or a pick puts the user's HEAD at stage 2; a rebase
// replays the user's commits onto theirs, and re-applying uncommitted edits
// (a stash, a pull's autostash) puts them onto HEAD: both leave the user's
// side at stage 3.
struct ConflictOrigin {
    enum Kind { Merge, Rebase, Reapply } kind = Reapply;
    std::string incoming_ref;  // a merge's or pick's other commit
};

ConflictOrigin conflict_origin(const std::string& folder) {
    if (rebase_in_progress(folder)) return {ConflictOrigin::Rebase, {}};
    for (const char* ref : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD"})
        if (ref_exists(folder, ref)) return {ConflictOrigin::Merge, ref};
    return {};
}

int mine_stage(const ConflictOrigin& origin) { return origin.kind == ConflictOrigin::Merge ? 2 : 3; }

// The re-applied edit as the stash list holds it, when the newest entry is
// the one whose version of `path` sits at stage 3; otherwise the edit has no
// commit to name (another stash was applied, or a checkout carried it over).
ConflictSide describe_reapplied_edit(const std::string& folder, const std::string& path, const std::string& text) {
    static constexpr const char* kStash = "stash@{0}";
    // "--" makes both arguments revisions, whatever the path looks like; git echoes it.
    Outcome blobs = run_git_stdout(folder, {"rev-parse", std::string(kStash) + ":" + path, ":3:" + path, "--"});
    const std::vector<std::string> ids = blobs.ok ? split_skipping_empty(blobs.text, '\n') : std::vector<std::string>{};
    if (ids.size() == 3 && ids[0] == ids[1]) return describe_conflict_ref(folder, kStash, "stash", text);
    return ConflictSide{"uncommitted changes", "", "", text};
}

// Names exactly one path from the top of the work tree: no globs, no magic,
// so a path such as "*" cannot reach other files.
std::string literal_pathspec(const std::string& path) { return ":(top,literal)" + path; }

// NUL-separated so that names git would quote (non-ASCII, tabs, quotes)
// come back as the names the index holds.
Result<std::vector<std::string>> unmerged_paths(const std::string& folder) {
    Outcome diff = run_git_stdout(folder, {"diff", "--name-only", "--diff-filter=U", "-z"});
    if (!diff.ok) return Result<std::vector<std::string>>::failure(diff.text);
    return Result<std::vector<std::string>>::success(split_skipping_empty(diff.text, '\0'));
}

// True when the path matches index entries and every one is an unmerged
// stage of exactly that path. A checkout of one side on any other entry
// would silently replace the file's uncommitted edits with the index version.
Result<bool> names_only_unmerged_entries(const std::string& folder, const std::string& path) {
    Outcome ls = run_git_stdout(folder, {"ls-files", "--stage", "--full-name", "-z", "--", literal_pathspec(path)});
    if (!ls.ok) return Result<bool>::failure(ls.text);
    std::vector<std::string> entries = split_skipping_empty(ls.text, '\0');
    for (const std::string& entry : entries) {
        // "<mode> <object> <stage>\t<path>"
        size_t tab = entry.find('\t');
        if (tab == std::string::npos || tab == 0) return Result<bool>::success(false);
        if (entry[tab - 1] == '0' || entry.compare(tab + 1, std::string::npos, path) != 0)
            return Result<bool>::success(false);
    }
    return Result<bool>::success(!entries.empty());
}

bool has_parent_component(const std::string& path) {
    for (std::string_view part : path_components(path))
        if (part == "..") return true;
    return false;
}

Outcome continue_rebase(const std::string& folder) {
    // Straight to git, without the author options, and with every editor
    // answered at once so the continuation never waits for one.
    ProcessRequest request = git_request(folder, {"-c", "core.editor=true", "rebase", "--continue"});
    request.extra_env.insert(request.extra_env.end(), {{"GIT_EDITOR", "true"}, {"GIT_SEQUENCE_EDITOR", "true"}});
    ProcessResult run = run_process(request);
    if (!run.started) return Outcome::failure(git_start_failure_text(folder, run.start_error));
    if (!run.succeeded()) return Outcome::failure(combined_output(run));
    return Outcome::success("Resolved. The rebase continued.");
}
}  // namespace

ConflictSide describe_conflict_ref(const std::string& folder, const std::string& ref,
                                   const std::string& fallback_label, const std::string& text) {
    ConflictSide side;
    side.commit = git_output_trimmed(folder, {"rev-parse", "--short", ref}).value_or("");
    // name-rev exits 0 on a ref it cannot resolve, with its complaint as the
    // only output; such a ref gets the fallback without asking it.
    std::optional<std::string> name;
    if (!side.commit.empty()) name = git_output_trimmed(folder, {"name-rev", "--name-only", ref});
    side.label = name && *name != "undefined" ? *name : fallback_label;
    side.message = git_output_trimmed(folder, {"log", "-1", "--format=%s", ref}).value_or("");
    side.text = text;
    return side;
}

Result<std::vector<ConflictFile>> project_conflicts(AppState& state, const std::string& id) {
    using Listing = Result<std::vector<ConflictFile>>;
    std::optional<std::string> folder = project_folder(state, id);
    if (!folder) return Listing::failure("Link a local folder before resolving conflicts.");

    Result<std::vector<std::string>> paths = unmerged_paths(*folder);
    if (!paths.ok()) return Listing::failure(paths.error);
    std::vector<ConflictFile> files;
    if (paths.value->empty()) return Listing::success(std::move(files));

    const ConflictOrigin origin = conflict_origin(*folder);
    const int mine_at = mine_stage(origin), theirs_at = 5 - mine_at;
    // Every file's sides name the same two commits; only their texts differ.
    const std::string mine_ref = origin.kind == ConflictOrigin::Rebase ? "REBASE_HEAD" : "HEAD";
    const std::string theirs_ref = origin.kind == ConflictOrigin::Merge ? origin.incoming_ref : "HEAD";
    const ConflictSide mine = origin.kind == ConflictOrigin::Reapply ? ConflictSide{}
                                                                     : describe_conflict_ref(*folder, mine_ref, "HEAD", "");
    const ConflictSide theirs = describe_conflict_ref(*folder, theirs_ref, "incoming", "");
    for (const std::string& path : *paths.value) {
        ConflictFile file{path, mine, theirs};
        file.mine.text = git_show_stage(*folder, mine_at, path);
        file.theirs.text = git_show_stage(*folder, theirs_at, path);
        if (origin.kind == ConflictOrigin::Reapply) file.mine = describe_reapplied_edit(*folder, path, file.mine.text);
        files.push_back(std::move(file));
    }
    return Listing::success(std::move(files));
}

Outcome resolve_conflict(AppState& state, const std::string& id, const std::string& path, const std::string& side) {
    if (side != "mine" && side != "theirs") return Outcome::failure("Choose your version or theirs.");
    std::optional<std::string> folder = project_folder(state, id);
    if (!folder) return Outcome::failure("Link a local folder first.");
    if (path.find('\0') != std::string::npos || has_parent_component(path))
        return Outcome::failure("That file path is not valid.");

    // The page's list may be stale: the file may have been resolved or
    // edited since, and checking out a side would then overwrite that work.
    Result<bool> unmerged = names_only_unmerged_entries(*folder, path);
    if (!unmerged.ok()) return Outcome::failure(unmerged.error);
    if (!*unmerged.value) return Outcome::failure("That file no longer has a conflict.");

    // Git's "ours" is stage 2, whichever side that is for the user.
    const ConflictOrigin origin = conflict_origin(*folder);
    const bool keep_stage_2 = (side == "mine") == (mine_stage(origin) == 2);
    const std::string option = keep_stage_2 ? "--ours" : "--theirs";
    const std::string pathspec = literal_pathspec(path);
    if (Outcome checkout = run_git(*folder, {"checkout", option, "--", pathspec}); !checkout.ok) return checkout;
    if (Outcome add = run_git(*folder, {"add", "--", pathspec}); !add.ok) return add;

    Result<std::vector<std::string>> left = unmerged_paths(*folder);
    if (!left.ok()) return Outcome::failure(left.error);
    if (!left.value->empty()) return Outcome::success("Kept that version. Other files still conflict.");

    if (ref_exists(*folder, "MERGE_HEAD")) {
        Outcome commit = run_git(*folder, {"commit", "--no-edit"});
        if (!commit.ok) return commit;
        return Outcome::success("Resolved. The merge commit is ready.");
    }
    if (origin.kind != ConflictOrigin::Rebase) return Outcome::success("Resolved. The file is staged.");
    return continue_rebase(*folder);
}
