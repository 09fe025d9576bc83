#include "sync/batch_staging.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// What a name's leading folders say about it. Git stages nothing inside
// another repository's work tree (a submodule, a nested clone): asking it to
// fails the whole run. A name beyond a symbolic link git refuses too, and its
// ignore check then fails for every name asked with it.
class LeadingFolders {
public:
    enum class Kind { Plain, Repository, Link };
    explicit LeadingFolders(const std::string& folder) : folder_(folder) {}

    Kind of(const std::string& relative) {
        auto parts = name_components(relative);
        std::string dir;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            if (!dir.empty()) dir += '/';
            dir.append(parts[i]);
            auto [it, fresh] = known_.try_emplace(dir, Kind::Plain);
            if (fresh) it->second = look(dir);
            if (it->second != Kind::Plain) return it->second;
        }
        return Kind::Plain;
    }

private:
    Kind look(const std::string& dir) const {
        std::error_code error;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(join_path(folder_, dir), error))) return Kind::Link;
        return exists_unfollowed(folder_, dir + "/.git") ? Kind::Repository : Kind::Plain;
    }

    const std::string& folder_;
    std::map<std::string, Kind> known_;
};

// The tracked names under the folder, relative to it; empty when git cannot list.
struct Listing {
    std::set<std::string> names;
    // Some entry lies outside the sparse checkout. Only "add" then knows which
    // paths git must not update ("update-index" would drop such an entry).
    bool sparse = false;
    bool listed = false;  // git answered
    // When only the batch's names were listed: the untracked files among and
    // below them that git does not ignore, which spares the ignore check.
    std::optional<std::set<std::string>> untracked;
    std::map<std::string, std::string> objects;  // name to its index entry's object, when listed with them
};

Listing tracked_names(const std::string& folder) {
    ProcessResult ls = run_git_process(folder, {"ls-files", "-z", "-t"});
    Listing listing;
    if (!ls.succeeded()) return listing;
    listing.listed = true;
    for (std::string_view entry : split_terminated(ls.out, '\0')) {
        if (entry.size() < 3) continue;
        if (entry[0] == 'S') listing.sparse = true;
        listing.names.emplace(entry.substr(2));
    }
    return listing;
}

// Each name given to ls-files is matched against every index entry, so a
// long list costs more than listing the whole index once.
constexpr size_t kMostNamesListed = 32;

// An index of format 2 holds no entry outside a sparse checkout (those need
// the extended flags of format 3 or 4); a missing one holds no entry at all.
bool index_holds_no_sparse_entry(const std::string& index_file) {
    std::ifstream in(index_file, std::ios::binary);
    if (!in) return !std::filesystem::exists(index_file);
    unsigned char head[8] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return in && std::string_view(reinterpret_cast<char*>(head), 4) == "DIRC" && head[4] == 0 && head[5] == 0 &&
           head[6] == 0 && head[7] == 2;
}

// The tracked names among and below `names` (index form, none beyond a
// symbolic link or inside another repository) and the untracked ones git
// does not ignore, in one run; nothing when git will not list them so.
std::optional<Listing> names_listed(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> args = {"ls-files", "-z", "-t", "--stage", "--cached", "--others", "--exclude-standard", "--"};
    for (const std::string& name : names) args.push_back(":(literal)" + name);
    ProcessResult ls = run_git_process(folder, args);
    if (!ls.succeeded()) return std::nullopt;
    Listing listing;
    listing.listed = true;
    listing.untracked.emplace();
    for (std::string_view entry : split_terminated(ls.out, '\0')) {
        if (entry.size() < 3) continue;
        if (entry[0] == '?') {
            listing.untracked->emplace(entry.substr(2));
            continue;
        }
        // "H <mode> <object> <stage>\t<name>"
        const size_t tab = entry.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        const std::string name(entry.substr(tab + 1));
        std::string_view fields = entry.substr(0, tab);
        fields.remove_prefix(std::min(fields.size(), fields.find(' ', 2) + 1));
        listing.objects[name] = std::string(fields.substr(0, fields.find(' ')));
        listing.names.insert(name);
    }
    return listing;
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

bool too_large(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) return false;
    std::uintmax_t size = entry.file_size(error);
    return !error && size > kLargestStagedFile;
}

// One name to stage, with how git must be asked for it.
struct Item {
    std::string name;           // index form for a file, as given for a folder
    bool tree = false;          // "add" finds what lies inside (a folder)
    bool script = false;        // the script's: a failure of it is never reported
    bool whole_script = false;  // ".quenby" as one folder, without its history file
};

// What to stage, sorted by how git must be asked.
struct Plan {
    std::vector<Item> items;            // the batch's, in its order, then the script's
    // Batch names git is asked about one by one, for its own refusal: neither
    // file, link nor folder (a folder's "add" would pass over them without a
    // word), or beyond a symbolic link.
    std::vector<std::string> alone;
    std::vector<std::string> excluded;  // files too large below batch folders
    std::vector<StagingRefusal> refused;
    bool sparse = false;
    bool history_tracked = true;
    std::string history_object;
};

Outcome outcome_of(const ProcessResult& run) {
    if (!run.started) return Outcome::failure(run.start_error);
    return run.succeeded() ? Outcome::success("") : Outcome::failure(combined_output(run));
}

Outcome add_literal(const std::string& folder, const std::vector<Item>& items, const std::vector<std::string>& excluded) {
    std::string input;
    for (const Item& item : items) {
        input.append(":(literal)").append(item.name).push_back('\0');
        if (item.whole_script) input.append(":(exclude,literal)" + kHistoryFile).push_back('\0');
    }
    for (const auto& name : excluded) input.append(":(exclude,literal)").append(name).push_back('\0');
    // Excluded inside staged folders too, which a name check cannot reach.
    for (std::string_view pattern : EDITOR_WORK_FILE_PATTERNS)
        input.append(":(exclude,glob)**/").append(pattern).push_back('\0');
    return outcome_of(run_git_process(folder, {"add", "-A", "--pathspec-from-file=-", "--pathspec-file-nul"}, input));
}

// Files alone go through update-index, which takes names as they are and
// looks only at them; "add" matches every index entry and every file of the
// walk against every pathspec, which costs the batch size times the
// repository size. "--replace": a file where a tracked folder was (or the
// reverse) takes the old entries' place, as "add" would.
Outcome update_index(const std::string& folder, const std::vector<Item>& items) {
    std::string input;
    for (const Item& item : items) input.append(item.name).push_back('\0');
    return outcome_of(run_git_process(folder, {"update-index", "--add", "--remove", "--replace", "-z", "--stdin"}, input));
}

// A run that changes nothing but needs the index readable and its lock free
// (it writes the index back as it is): when it fails, git could stage no
// path, whichever.
bool index_usable(const std::string& folder) {
    return run_git_process(folder, {"update-index", "--force-write-index"}).succeeded();
}

class Planner {
public:
    // `index_file` given: a small batch is listed by its own names.
    Planner(const std::string& folder, const std::vector<std::string>& batch, const std::string& index_file)
        : folder_(folder), leading_(folder) {
        std::optional<Listing> listed;
        if (!index_file.empty() && batch.size() < kMostNamesListed && index_holds_no_sparse_entry(index_file)) {
            std::vector<std::string> names = {kScriptFolder};
            for (const std::string& name : batch)
                if (!name_components(name).empty() && leading_.of(name) == LeadingFolders::Kind::Plain)
                    names.push_back(index_form(name));
            listed = names_listed(folder, names);
        }
        tracked_ = listed ? std::move(*listed) : tracked_names(folder);
        plan_.sparse = tracked_.sparse;
        plan_.history_tracked = !tracked_.listed || tracked_.names.count(kHistoryFile) > 0;
        if (auto object = tracked_.objects.find(kHistoryFile); object != tracked_.objects.end())
            plan_.history_object = object->second;
    }

    // Sorts one name; an untracked existing one waits for the ignore check.
    void take(const std::string& name, bool from_batch) {
        auto parts = name_components(name);
        if (parts.empty() || is_editor_work_file(parts.back())) return;
        const std::string form = index_form(name);
        switch (leading_.of(name)) {
        case LeadingFolders::Kind::Repository: return;
        case LeadingFolders::Kind::Link:
            if (from_batch) plan_.alone.push_back(form);
            return;
        case LeadingFolders::Kind::Plain: break;
        }
        std::error_code error;
        const std::filesystem::directory_entry entry(join_path(folder_, name), error);
        auto status = entry.symlink_status(error);
        const bool tracked_file = tracked_.names.count(form) > 0;
        const bool tracked_below = !tracked_file && is_tracked(tracked_.names, form);
        if (!std::filesystem::exists(status)) {
            // Gone: a tracked file's removal, a tracked folder's removals, or nothing at all.
            if (tracked_file) add({form, false, !from_batch});
            else if (tracked_below) add({name, true, !from_batch});
            return;
        }
        Kind kind = Kind::Stage;
        if (std::filesystem::is_directory(status)) kind = Kind::Folder;
        else if (too_large(entry)) kind = Kind::TooLarge;
        else if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_symlink(status)) kind = Kind::Special;
        // The script's bookkeeping is never reported on.
        if (!from_batch && (kind == Kind::TooLarge || kind == Kind::Special)) return;
        if (kind == Kind::Folder && from_batch) find_large_files(name);
        Waiting waiting{kind == Kind::Folder ? name : form, kind, from_batch, name};
        if (tracked_file || tracked_below) sort(waiting);
        else waiting_.push_back(std::move(waiting));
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
            plan_.items.push_back({kScriptFolder, true, true, true});
            return;
        }
        for (auto it = tracked_.names.lower_bound(kScriptFolder + "/");
             it != tracked_.names.end() && it->starts_with(kScriptFolder + "/"); ++it)
            if (*it != kHistoryFile && !exists_unfollowed(folder_, *it)) take(*it, false);
    }

    Plan finish() {
        std::vector<std::string> asked;
        for (const auto& w : waiting_) asked.push_back(w.given);
        for (const auto& name : large_below_) asked.push_back(name);
        std::set<std::string> ignored;
        if (tracked_.untracked) {
            // Git lists no file that is neither file, link nor folder: those are asked.
            std::vector<std::string> special;
            for (const auto& w : waiting_)
                if (w.kind == Kind::Special) special.push_back(w.given);
            if (!special.empty()) ignored = ignored_names(folder_, special);
            for (const auto& w : waiting_)
                if (w.kind != Kind::Special && !is_tracked(*tracked_.untracked, index_form(w.given))) ignored.insert(w.given);
            for (const auto& name : large_below_)
                if (!is_tracked(*tracked_.untracked, name)) ignored.insert(name);
        } else if (!asked.empty()) {
            ignored = ignored_names(folder_, asked);
        }
        for (const auto& w : waiting_)
            if (!ignored.count(w.given)) sort(w);
        // An ignored one "add" passes over; naming it, even to exclude it, makes "add" refuse.
        for (const auto& name : large_below_) {
            if (ignored.count(name)) continue;
            plan_.excluded.push_back(name);
            plan_.refused.push_back({name, "", true});
        }
        // Batch items first, as the batch named them; the script's after.
        std::stable_partition(plan_.items.begin(), plan_.items.end(), [](const Item& item) { return !item.script; });
        return std::move(plan_);
    }

private:
    enum class Kind { Stage, Folder, TooLarge, Special };
    struct Waiting {
        std::string name;  // as it is staged
        Kind kind;
        bool from_batch;
        std::string given;  // as the batch named it, for the ignore check
    };

    void add(Item item) { plan_.items.push_back(std::move(item)); }

    void sort(const Waiting& w) {
        switch (w.kind) {
        case Kind::TooLarge: plan_.refused.push_back({w.name, "", true}); break;
        case Kind::Special: plan_.alone.push_back(w.name); break;
        case Kind::Folder: add({w.name, true, !w.from_batch}); break;
        case Kind::Stage: add({w.name, false, !w.from_batch}); break;
        }
    }

    // Files too large below a batch folder, which "add" would otherwise take
    // with the rest; tracked ones are reported without asking, the others
    // once the ignore check has spoken. Nested repositories and the folders
    // the worker never watches are not entered.
    void find_large_files(const std::string& name) {
        const std::string top = join_path(folder_, name);
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(top, error), end;
        for (; !error && walk != end; walk.increment(error)) {
            if (walk->is_directory(error) && !walk->is_symlink(error)) {
                const std::string leaf = walk->path().filename().string();
                if (is_ignored_dir_name(leaf) || exists_unfollowed(walk->path().string(), ".git")) walk.disable_recursion_pending();
                continue;
            }
            if (!too_large(*walk)) continue;
            std::string below = index_form(name) + "/" + walk->path().lexically_relative(top).generic_string();
            if (tracked_.names.count(below)) {
                plan_.excluded.push_back(below);
                plan_.refused.push_back({below, "", true});
            } else {
                large_below_.push_back(below);
            }
        }
    }

    const std::string& folder_;
    LeadingFolders leading_;
    Listing tracked_;
    std::vector<Waiting> waiting_;
    std::vector<std::string> large_below_;
    Plan plan_;
};

// Stages a plan's items; when a run fails, halves it until each item that
// fails alone is found, so one path git refuses never holds back the rest.
class Stager {
public:
    Stager(const std::string& folder, const Plan& plan) : folder_(folder), plan_(plan) {}

    void stage(const std::vector<Item>& items) {
        if (items.empty() || broken_) return;
        Outcome run = run_once(items);
        if (run.ok) {
            staged_.insert(staged_.end(), items.begin(), items.end());
            return;
        }
        if (items.size() > 1) {
            auto middle = items.begin() + static_cast<std::ptrdiff_t>(items.size() / 2);
            stage({items.begin(), middle});
            stage({middle, items.end()});
            return;
        }
        failed_alone(items.front(), run.text);
    }

    void stage_alone(const std::string& name) {
        if (broken_) return;
        Outcome run = update_index(folder_, {{name}});
        if (run.ok) staged_.push_back({name});
        else if (!index_usable(folder_)) broken_ = run.text;
        else refused_.push_back({name, run.text, false});
    }

    const std::vector<Item>& staged() const { return staged_; }
    const std::vector<StagingRefusal>& refused() const { return refused_; }
    const std::optional<std::string>& broken() const { return broken_; }

private:
    Outcome run_once(const std::vector<Item>& items) const {
        const bool tree = std::any_of(items.begin(), items.end(), [](const Item& item) { return item.tree; });
        return plan_.sparse || tree ? add_literal(folder_, items, plan_.excluded) : update_index(folder_, items);
    }

    void failed_alone(const Item& item, const std::string& text) {
        // Nothing could have been staged: the failure is the repository's, not the path's.
        if (!index_usable(folder_)) {
            broken_ = text;
            return;
        }
        if (item.tree && !item.whole_script && expand(item)) return;
        if (!item.script) refused_.push_back({index_form(item.name), text, false});
    }

    // A folder that fails as a whole is staged entry by entry, so only what
    // git refuses inside it stays out.
    bool expand(const Item& folder) {
        const std::string top = join_path(folder_, folder.name);
        std::error_code error;
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(top, error))) return false;
        std::vector<Item> children;
        std::filesystem::directory_iterator list(top, error), end;
        for (; !error && list != end; list.increment(error)) {
            const std::string leaf = list->path().filename().string();
            const std::string name = index_form(folder.name) + "/" + leaf;
            if (is_editor_work_file(leaf) || exists_unfollowed(top + "/" + leaf, ".git") ||
                std::find(plan_.excluded.begin(), plan_.excluded.end(), name) != plan_.excluded.end())
                continue;
            children.push_back({name, true, folder.script, false});
        }
        if (error) return false;
        // "add" refuses an ignored file named to it; the batch's check did not reach these.
        std::vector<std::string> names;
        for (const Item& child : children) names.push_back(child.name);
        std::set<std::string> ignored = names.empty() ? std::set<std::string>{} : ignored_names(folder_, names);
        std::erase_if(children, [&](const Item& child) { return ignored.count(child.name) > 0; });
        std::sort(children.begin(), children.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
        stage(children);
        return true;
    }

    const std::string& folder_;
    const Plan& plan_;
    std::vector<Item> staged_;
    std::vector<StagingRefusal> refused_;
    std::optional<std::string> broken_;
};
}  // namespace

BatchStaging stage_batch(const std::string& folder, const std::vector<std::string>& relative,
                         const std::string& index_file) {
    Planner planner(folder, relative, index_file);
    for (const auto& name : relative) planner.take(name, true);
    planner.take_script_folder();
    const Plan plan = planner.finish();

    Stager stager(folder, plan);
    stager.stage(plan.items);
    for (const auto& name : plan.alone) stager.stage_alone(name);

    BatchStaging staging{Outcome::success(""), {}, {}, plan.refused, false, plan.history_tracked, plan.history_object};
    if (stager.broken()) {
        staging.outcome = Outcome::failure(*stager.broken());
        return staging;
    }
    for (const Item& item : stager.staged()) {
        (item.script ? staging.script_names : staging.batch_names).push_back(index_form(item.name));
        staging.script_folder_staged |= item.script;
    }
    staging.refused.insert(staging.refused.end(), stager.refused().begin(), stager.refused().end());
    return staging;
}
