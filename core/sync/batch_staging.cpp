#include "sync/batch_staging.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "base/paths.h"
#include "base/text_util.h"
#include "git/git_runner.h"
#include "watch/ignored_paths.h"

namespace {
const std::string kScriptFolder(SCRIPT_FOLDER_NAME);
const std::string kHistoryFile = kScriptFolder + "/_history.json";

bool exists_unfollowed(const std::string& folder, const std::string& relative) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(join_path(folder, relative), error));
}

// The name as git lists it: components joined with "/".
std::string index_form(const std::string& relative) {
    std::string text;
    for (std::string_view part : path_components(relative)) {
        if (!text.empty()) text += '/';
        text.append(part);
    }
    return text;
}

// Git stages nothing inside another repository's work tree (a submodule, a
// nested clone); asking it to fails the whole run.
class NestedRepositories {
public:
    explicit NestedRepositories(const std::string& folder) : folder_(folder) {}
    bool holds(const std::string& relative) {
        auto parts = path_components(relative);
        std::string dir;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            if (!dir.empty()) dir += '/';
            dir.append(parts[i]);
            auto [it, fresh] = known_.try_emplace(dir, false);
            if (fresh) it->second = exists_unfollowed(folder_, dir + "/.git");
            if (it->second) return true;
        }
        return false;
    }

private:
    const std::string& folder_;
    std::map<std::string, bool> known_;
};

// Every tracked name under the folder, relative to it; empty when git cannot list.
std::set<std::string> tracked_names(const std::string& folder) {
    ProcessResult ls = run_git_process(folder, {"ls-files", "-z"});
    std::set<std::string> names;
    if (!ls.succeeded()) return names;
    for (std::string_view name : split_terminated(ls.out, '\0'))
        if (!name.empty()) names.emplace(name);
    return names;
}

bool is_tracked(const std::set<std::string>& tracked, const std::string& name) {
    if (tracked.count(name)) return true;
    auto below = tracked.lower_bound(name + "/");  // a folder: any tracked file under it
    return below != tracked.end() && below->starts_with(name + "/");
}

// The untracked names among `existing` that .gitignore excludes. Each goes in
// as "./name", so a leading ":" is never read as pathspec magic.
std::set<std::string> ignored_names(const std::string& folder, const std::vector<std::string>& existing) {
    std::string input;
    for (const auto& name : existing) input.append("./").append(name).push_back('\0');
    ProcessResult check = run_git_process(folder, {"check-ignore", "--stdin", "-z"}, input);
    std::set<std::string> ignored;
    if (!check.succeeded()) return ignored;  // 1: none ignored; otherwise the add will say what is wrong
    for (std::string_view name : split_terminated(check.out, '\0'))
        if (name.starts_with("./")) ignored.emplace(name.substr(2));
    return ignored;
}

// The per-path test of the old one-add-per-path cycle, used once a batch failed.
// (check-ignore takes paths as they are and refuses the literal option.)
bool git_would_never_stage(const std::string& folder, const std::string& relative) {
    if (run_git(folder, {"--literal-pathspecs", "ls-files", "--error-unmatch", "--", relative}).ok) return false;
    if (!exists_unfollowed(folder, relative)) return true;
    return run_git(folder, {"check-ignore", "-q", "--", relative}).ok;
}

Outcome add_literal(const std::string& folder, const std::vector<std::string>& names, bool with_script_folder) {
    std::string input;
    for (const auto& name : names) input.append(":(literal)").append(name).push_back('\0');
    if (with_script_folder)
        input.append(":(literal)" + kScriptFolder).append(1, '\0').append(":(exclude,literal)" + kHistoryFile).append(1, '\0');
    // Excluded inside staged folders too, which a name check cannot reach.
    for (std::string_view pattern : EDITOR_WORK_FILE_PATTERNS)
        input.append(":(exclude,glob)**/").append(pattern).push_back('\0');
    ProcessResult add = run_git_process(folder, {"add", "-A", "--pathspec-from-file=-", "--pathspec-file-nul"}, input);
    if (!add.started) return Outcome::failure(add.start_error);
    return add.succeeded() ? Outcome::success("") : Outcome::failure(combined_output(add));
}

// The batch run failed: the first path whose own add fails (and which git
// would stage) gives the text, exactly as a run of that path alone words it.
// Tried dry first, so nothing the batch left out gets staged on the way.
std::optional<std::string> first_failing_path(const std::string& folder, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        Outcome dry = run_git(folder, {"--literal-pathspecs", "add", "--dry-run", "--", name});
        if (dry.ok || git_would_never_stage(folder, name)) continue;
        Outcome alone = run_git(folder, {"--literal-pathspecs", "add", "--", name});
        return alone.ok ? dry.text : alone.text;
    }
    return std::nullopt;
}
}  // namespace

BatchStaging stage_batch(const std::string& folder, const std::vector<std::string>& relative) {
    NestedRepositories nested(folder);
    std::vector<std::string> existing, missing;
    std::set<std::string> never;
    for (const auto& name : relative) {
        auto parts = path_components(name);
        if (parts.empty() || is_editor_work_file(parts.back()) || nested.holds(name)) {
            never.insert(name);
            continue;
        }
        (exists_unfollowed(folder, name) ? existing : missing).push_back(name);
    }
    bool script_folder = exists_unfollowed(folder, kScriptFolder);

    if (!missing.empty()) {
        std::set<std::string> tracked = tracked_names(folder);
        for (const auto& name : missing)
            if (!is_tracked(tracked, index_form(name))) never.insert(name);
    }
    std::vector<std::string> asked = existing;
    if (script_folder) asked.push_back(kScriptFolder);
    if (!asked.empty()) {
        std::set<std::string> ignored = ignored_names(folder, asked);
        never.insert(ignored.begin(), ignored.end());
        if (ignored.count(kScriptFolder)) script_folder = false;
    }

    std::vector<std::string> kept;
    for (const auto& name : relative)
        if (!never.count(name)) kept.push_back(name);

    BatchStaging staging{Outcome::success(""), script_folder};
    if (kept.empty() && !script_folder) return staging;
    Outcome batch = add_literal(folder, kept, script_folder);
    if (batch.ok) return staging;
    // The script's folder failing on its own never held back the edits.
    if (kept.empty()) {
        staging.script_folder_staged = false;
        return staging;
    }
    if (std::optional<std::string> text = first_failing_path(folder, kept)) {
        staging.outcome = Outcome::failure(std::move(*text));
        return staging;
    }
    // No path fails alone: either the script's folder or a passing cause (a
    // lock) failed the run. Stage the edits without the folder, then it apart.
    Outcome without_script = add_literal(folder, kept, false);
    if (!without_script.ok) {
        staging.outcome = without_script;
        return staging;
    }
    staging.outcome = Outcome::success("");
    staging.script_folder_staged = script_folder && add_literal(folder, {}, true).ok;
    return staging;
}
