#include "git/autostash.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "base/paths.h"
#include "base/text_util.h"
#include "git/git_runner.h"

namespace {
constexpr std::string_view kCreatedMarker = "Created autostash: ";
// Printed (with exit code 0) when re-applying the stash left unmerged files.
constexpr std::string_view kApplyConflicted = "applying autostash resulted in conflicts";

bool is_hex(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// Autostashes that could not be stored yet, by folder; pulls run on the worker
// and on the command thread.
std::mutex unkept_mutex;
std::map<std::string, std::set<std::string>, PathLess> unkept;

// The full object name of a commit, or "" when git does not know it.
std::string full_commit(const std::string& folder, const std::string& name) {
    Outcome run = run_git_stdout(folder, {"rev-parse", "--verify", "--quiet", name + "^{commit}"});
    if (!run.ok) return {};
    for (std::string_view line : split_terminated(run.text, '\n')) {
        std::string trimmed = trim_unicode(line);
        if (trimmed.size() >= 40 && is_hex(trimmed)) return trimmed;
    }
    return {};
}

bool in_stash_list(const std::string& folder, const std::string& commit) {
    Outcome list = run_git_stdout(folder, {"log", "--walk-reflogs", "--format=%H", "refs/stash", "--"});
    return list.ok && contains(list.text, commit);
}

// Makes one autostash reachable from the stash list. The sentence says where
// the edits are; `kept` is false when they are not in the list yet.
std::string keep(const std::string& folder, const std::string& name, bool& kept) {
    kept = true;
    std::string commit = full_commit(folder, name);
    if (commit.empty()) return {};  // nothing git still has: nothing to keep
    if (in_stash_list(folder, commit))
        return "Your uncommitted edits are kept in git stash list (autostash " + name + ").";
    Outcome store = run_git(folder, {"stash", "store", "-m", "autostash", commit});
    if (store.ok) return "Your uncommitted edits are kept in git stash list (autostash " + name + ").";
    kept = false;
    return "Your uncommitted edits are in commit " + commit +
           ", which git could not add to git stash list yet (it is tried again at the next pull): " +
           trim_unicode(store.text);
}
// Keeps each named autostash; those that cannot be stored yet are remembered.
std::string keep_all(const std::string& folder, const std::vector<std::string>& names) {
    std::string where;
    for (const std::string& name : names) {
        bool kept = true;
        std::string sentence = keep(folder, name, kept);
        if (!kept) {
            std::lock_guard lock(unkept_mutex);
            unkept[folder].insert(name);
        }
        if (sentence.empty()) continue;
        if (!where.empty()) where += ' ';
        where += sentence;
    }
    return where;
}

std::string keep_remembered(const std::string& folder) {
    std::vector<std::string> names;
    {
        std::lock_guard lock(unkept_mutex);
        auto it = unkept.find(folder);
        if (it == unkept.end()) return {};
        names.assign(it->second.begin(), it->second.end());
        unkept.erase(it);
    }
    return keep_all(folder, names);
}
}  // namespace

std::vector<std::string> autostashes_named(std::string_view output) {
    std::vector<std::string> names;
    for (size_t at = output.find(kCreatedMarker); at != std::string_view::npos;
         at = output.find(kCreatedMarker, at + 1)) {
        std::string_view rest = output.substr(at + kCreatedMarker.size());
        size_t end = 0;
        while (end < rest.size() && is_hex(rest.substr(end, 1))) ++end;
        if (end >= 4) names.emplace_back(rest.substr(0, end));
    }
    return names;
}

Outcome pull_keeping_autostash(const std::string& folder, const std::function<Outcome()>& run_pull) {
    // Stored before the pull, which may fill the disk again.
    std::string earlier = keep_remembered(folder);
    Outcome pull = run_pull();
    // The stash came back with conflict markers: the work tree is no longer the
    // user's edit, and committing it would push the markers.
    if (pull.ok && contains(ascii_lower(pull.text), kApplyConflicted)) pull.ok = false;

    // After a good pull git has put this pull's autostash back into the work tree.
    std::string where = pull.ok ? std::string() : keep_all(folder, autostashes_named(pull.text));
    if (!earlier.empty()) where = where.empty() ? earlier : earlier + " " + where;
    if (!pull.ok && !where.empty()) {
        if (!pull.text.empty() && pull.text.back() != '\n') pull.text += '\n';
        pull.text += where;
    }
    return pull;
}
