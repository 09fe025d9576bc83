#pragma once
// The watcher's bookkeeping of kernel watches: descriptor -> directory and an
// ordered directory -> descriptor, so a whole subtree is one range of the
// second map. Paths are absolute and normalised (no trailing "/", no "." or
// doubled separators), which makes plain string order keep a subtree together.

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// True when `path` is `root` or lies below it without passing through an
// ignored directory, i.e. a recursive watch of `root` covers it.
bool covered_by_root(std::string_view path, std::string_view root);

class WatchTree {
public:
    // Records that `wd` watches `path`. A descriptor seen again under another
    // path (the directory moved, or was reached another way) keeps only the new one;
    // a path that had another descriptor drops the old descriptor.
    void add(int wd, const std::string& path);

    // The directory of `wd`, or nullptr when the descriptor is unknown.
    const std::string* path_of(int wd) const;
    // The descriptor of `path`, or -1.
    int wd_of(std::string_view path) const;

    // Forgets one descriptor (its kernel watch is gone).
    void remove_wd(int wd);
    // Forgets `path` and every directory below it; returns their descriptors.
    std::vector<int> remove_subtree(std::string_view path);
    // Re-keys `from` and everything below it to lie under `to` (a move inside
    // the watched area; the kernel watches follow the directories).
    void move_subtree(std::string_view from, std::string_view to);

    // Directories at or below `path`, in order.
    std::vector<std::pair<std::string, int>> subtree(std::string_view path) const;

    size_t size() const { return by_wd_.size(); }
    void reserve(size_t count) { by_wd_.reserve(count); }

private:
    std::unordered_map<int, std::string> by_wd_;
    std::map<std::string, int, std::less<>> by_path_;
};
