/*
 * Keeps two maps in step, descriptor to path and path to descriptor, and answers subtree questions
 * from the ordered one. A subtree is the folder's own entry, looked up separately, plus one key
 * range for what lies below it. Moving a subtree removes it and adds it again under new keys, so
 * the replacing rules of add() also settle clashes at the destination. Only the tables change
 * here: the caller provides locking and releases the kernel watches of the descriptors it gets
 * back.
 */
#include "watch/watch_tree.h"

#include <algorithm>

#include "watch/ignored_paths.h"
#include "base/paths.h"

bool covered_by_root(std::string_view path, std::string_view root) {
    std::optional<std::string> below = path_relative_to(path, root);
    if (!below) return false;
    // Only components below the root count: /w/target/src is not covered by /w, but it is covered
    // by /w/target.
    auto parts = path_components(*below);
    return std::none_of(parts.begin(), parts.end(), is_ignored_dir_name);
}

namespace {
// Everything strictly below `path` starts with this prefix; the root "/" is its own.
std::string child_prefix(std::string_view path) {
    std::string prefix(path);
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return prefix;
}

// The first string after every string that starts with `prefix` ("/" + 1 is "0").
std::string prefix_end(std::string prefix) {
    prefix.back() = static_cast<char>(prefix.back() + 1);
    return prefix;
}

// The entries strictly below `path`: one contiguous range.
template <class Map>
auto range_below(Map& map, std::string_view path) {
    // For "/a/b" the bounds are "/a/b/" and "/a/b0", so the siblings "/a/b-c" (sorts before) and
    // "/a/bc" (sorts after) stay outside.
    std::string prefix = child_prefix(path);
    auto first = map.lower_bound(prefix);
    auto last = map.lower_bound(prefix_end(std::move(prefix)));
    return std::pair{first, last};
}
}  // namespace

void WatchTree::add(int wd, const std::string& path) {
    auto known = by_wd_.find(wd);
    if (known != by_wd_.end()) {
        if (known->second == path) return;
        auto old = by_path_.find(known->second);
        if (old != by_path_.end() && old->second == wd) by_path_.erase(old);
    }
    auto [slot, inserted] = by_path_.try_emplace(path, wd);
    if (!inserted && slot->second != wd) {
        // The replaced descriptor goes first, while the slot still holds its number; otherwise
        // by_wd_ would keep a second descriptor for this path.
        by_wd_.erase(slot->second);
        slot->second = wd;
    }
    by_wd_.insert_or_assign(wd, path);
}

const std::string* WatchTree::path_of(int wd) const {
    auto it = by_wd_.find(wd);
    return it == by_wd_.end() ? nullptr : &it->second;
}

int WatchTree::wd_of(std::string_view path) const {
    auto it = by_path_.find(path);
    return it == by_path_.end() ? -1 : it->second;
}

void WatchTree::remove_wd(int wd) {
    auto it = by_wd_.find(wd);
    if (it == by_wd_.end()) return;
    auto entry = by_path_.find(it->second);
    if (entry != by_path_.end() && entry->second == wd) by_path_.erase(entry);
    by_wd_.erase(it);
}

std::vector<int> WatchTree::remove_subtree(std::string_view path) {
    std::vector<int> removed;
    auto self = by_path_.find(path);
    if (self != by_path_.end()) {
        removed.push_back(self->second);
        by_wd_.erase(self->second);
        by_path_.erase(self);
    }
    auto [first, last] = range_below(by_path_, path);
    for (auto it = first; it != last; ++it) {
        removed.push_back(it->second);
        by_wd_.erase(it->second);
    }
    by_path_.erase(first, last);
    return removed;
}

void WatchTree::move_subtree(std::string_view from, std::string_view to) {
    if (from == to) return;
    // The new keys are collected before anything changes, because removing and adding would
    // disturb the range being read. Moving /a to /b turns /a/x into "/b" + "/x".
    std::vector<std::pair<std::string, int>> moved;
    auto self = by_path_.find(from);
    if (self != by_path_.end()) moved.emplace_back(std::string(to), self->second);
    auto [first, last] = range_below(by_path_, from);
    for (auto it = first; it != last; ++it)
        moved.emplace_back(std::string(to) + it->first.substr(from.size()), it->second);
    remove_subtree(from);
    for (auto& [path, wd] : moved) add(wd, path);
}

std::vector<std::pair<std::string, int>> WatchTree::subtree(std::string_view path) const {
    std::vector<std::pair<std::string, int>> out;
    auto self = by_path_.find(path);
    if (self != by_path_.end()) out.emplace_back(*self);
    auto [first, last] = range_below(by_path_, path);
    for (auto it = first; it != last; ++it) out.emplace_back(*it);
    return out;
}
