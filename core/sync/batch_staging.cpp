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

// A name's components as git and the file system see them: only "/"
// separates. ("\\" separates when deciding which folder owns a path, but
// on Linux it is part of a file's name.)
std::vector<std::string_view> name_components(std::string_view name) {
    std::vector<std::string_view> parts;
    while (!name.empty()) {
        size_t slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return parts;
}

// The name as git lists it: components joined with "/".
std::string index_form(const std::string& relative) {
    std::string text;
    for (std::string_view part : name_components(relative)) {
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
        auto parts = name_components(relative);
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

// One git run for the whole list. Files alone go through update-index, which
// takes names as they are and looks only at them; "add" matches every index
// entry and every file of the walk against every pathspec, which costs the
// batch size times the repository size. A folder needs "add" to find what
// lies inside it, so a list with a folder goes there whole.
Outcome stage_in_one_run(const std::string& folder, const std::vector<std::string>& files,
                         const std::vector<std::string>& folders, bool with_script_folder) {
    if (!folders.empty() || with_script_folder) {
        std::vector<std::string> names = files;
        names.insert(names.end(), folders.begin(), folders.end());
        return add_literal(folder, names, with_script_folder);
    }
    std::string input;
    for (const auto& name : files) input.append(name).push_back('\0');
    ProcessResult update = run_git_process(folder, {"update-index", "--add", "--remove", "-z", "--stdin"}, input);
    if (!update.started) return Outcome::failure(update.start_error);
    return update.succeeded() ? Outcome::success("") : Outcome::failure(combined_output(update));
}

// What to stage, sorted by how git must be asked.
struct Plan {
    std::vector<std::string> files, folders;  // from the batch, in its order
    std::vector<std::string> script_files;    // under ".quenby", never its history file
    bool script_folder_whole = false;          // ".quenby" staged as a folder by "add"
};

class Planner {
public:
    Planner(const std::string& folder) : folder_(folder), nested_(folder), tracked_(tracked_names(folder)) {}

    // Sorts one name; an untracked existing one waits for the ignore check.
    void take(const std::string& name, bool from_batch) {
        auto parts = name_components(name);
        if (parts.empty() || is_editor_work_file(parts.back()) || nested_.holds(name)) return;
        const std::string form = index_form(name);
        std::error_code error;
        auto status = std::filesystem::symlink_status(join_path(folder_, name), error);
        const bool tracked_file = tracked_.count(form) > 0;
        const bool tracked_below = !tracked_file && is_tracked(tracked_, form);
        if (!std::filesystem::exists(status)) {
            // Gone: a tracked file's removal, a tracked folder's removals, or nothing at all.
            if (tracked_file) add(form, false, from_batch);
            else if (tracked_below) add(name, true, from_batch);
            return;
        }
        bool is_folder = std::filesystem::is_directory(status);
        if (tracked_file || tracked_below) add(is_folder ? name : form, is_folder, from_batch);
        else waiting_.push_back({name, form, is_folder, from_batch});
    }

    // Every file the script's folder holds but its history, and tracked ones gone from it.
    void take_script_folder() {
        std::error_code error;
        auto status = std::filesystem::symlink_status(join_path(folder_, kScriptFolder), error);
        if (!std::filesystem::is_directory(status)) {
            take(kScriptFolder, false);
            return;
        }
        std::filesystem::recursive_directory_iterator walk(join_path(folder_, kScriptFolder), error), end;
        for (; !error && walk != end; walk.increment(error)) {
            if (walk->is_directory(error) && !walk->is_symlink(error)) continue;
            std::string name = kScriptFolder + "/" + walk->path().lexically_relative(join_path(folder_, kScriptFolder)).generic_string();
            if (name != kHistoryFile) take(name, false);
        }
        if (error) {
            // Unreadable: let "add" stage the folder as it can.
            plan_.script_folder_whole = true;
            return;
        }
        for (auto it = tracked_.lower_bound(kScriptFolder + "/"); it != tracked_.end() && it->starts_with(kScriptFolder + "/"); ++it)
            if (*it != kHistoryFile && !exists_unfollowed(folder_, *it)) take(*it, false);
    }

    Plan finish() {
        std::vector<std::string> asked;
        for (const auto& w : waiting_) asked.push_back(w.name);
        std::set<std::string> ignored = asked.empty() ? std::set<std::string>{} : ignored_names(folder_, asked);
        for (const auto& w : waiting_)
            if (!ignored.count(w.name)) add(w.is_folder ? w.name : w.form, w.is_folder, w.from_batch);
        return std::move(plan_);
    }

private:
    struct Waiting {
        std::string name, form;
        bool is_folder, from_batch;
    };
    void add(const std::string& name, bool is_folder, bool from_batch) {
        if (!from_batch) plan_.script_files.push_back(name);
        else (is_folder ? plan_.folders : plan_.files).push_back(name);
    }

    const std::string& folder_;
    NestedRepositories nested_;
    std::set<std::string> tracked_;
    std::vector<Waiting> waiting_;
    Plan plan_;
};
}  // namespace

BatchStaging stage_batch(const std::string& folder, const std::vector<std::string>& relative) {
    Planner planner(folder);
    for (const auto& name : relative) planner.take(name, true);
    planner.take_script_folder();
    Plan plan = planner.finish();

    std::vector<std::string> files = plan.files;
    files.insert(files.end(), plan.script_files.begin(), plan.script_files.end());
    const bool script = !plan.script_files.empty() || plan.script_folder_whole;
    BatchStaging staging{Outcome::success(""), script};
    if (files.empty() && plan.folders.empty() && !plan.script_folder_whole) return staging;
    Outcome batch = stage_in_one_run(folder, files, plan.folders, plan.script_folder_whole);
    if (batch.ok) return staging;

    std::vector<std::string> kept = plan.files;
    kept.insert(kept.end(), plan.folders.begin(), plan.folders.end());
    // The script's folder failing on its own never held back the edits.
    if (kept.empty()) {
        staging.script_folder_staged = false;
        return staging;
    }
    if (std::optional<std::string> text = first_failing_path(folder, kept)) {
        staging.outcome = Outcome::failure(std::move(*text));
        return staging;
    }
    // No path fails alone: either the script's files or a passing cause (a
    // lock) failed the run. Stage the edits without them, then those apart.
    Outcome without_script = stage_in_one_run(folder, plan.files, plan.folders, false);
    if (!without_script.ok) {
        staging.outcome = without_script;
        return staging;
    }
    staging.script_folder_staged =
        script && stage_in_one_run(folder, plan.script_files, {}, plan.script_folder_whole).ok;
    return staging;
}
