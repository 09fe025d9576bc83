/*
 * Takes snapshots of a directory subtree with stat calls and compares two of them by a single
 * merge over their sorted paths. A snapshot starts with the folder itself and then recurses
 * through its subfolders; the comparison works on the two maps alone, without touching the disk.
 * An entry whose stat fails is left out of the snapshot, so a comparison treats it as absent.
 */
#include "watch/poll_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "watch/ignored_paths.h"

namespace {
PollStamp stamp_of(const struct stat& st) {
    return {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<int64_t>(st.st_size), S_ISDIR(st.st_mode)};
}

void index_into(const std::string& dir, PollIndex& index) {
    DIR* stream = opendir(dir.c_str());
    if (!stream) return;
    std::vector<std::string> subdirs;
    // Subfolders are only collected here and entered after closedir(), so one directory stream is
    // open at a time however deep the tree is.
    while (const dirent* entry = readdir(stream)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (fstatat(dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        std::string path = dir + "/" + entry->d_name;
        index[path] = stamp_of(st);
        if (S_ISDIR(st.st_mode) && !is_ignored_dir_name(name)) subdirs.push_back(std::move(path));
    }
    closedir(stream);
    for (const auto& sub : subdirs) index_into(sub, index);
}
}  // namespace

PollIndex index_subtree(const std::string& dir) {
    PollIndex index;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return index;
    index[dir] = stamp_of(st);
    if (S_ISDIR(st.st_mode)) index_into(dir, index);
    return index;
}

std::vector<WatchEvent> diff_poll_index(const PollIndex& before, const PollIndex& after) {
    std::vector<WatchEvent> events;
    auto old_it = before.begin();
    auto new_it = after.begin();
    while (old_it != before.end() || new_it != after.end()) {
        // The smaller key is missing on the other side: before {a, c} and after {b, c} give Remove
        // a, Create b, and nothing for c if its stamp is equal.
        if (new_it == after.end() || (old_it != before.end() && old_it->first < new_it->first)) {
            events.push_back({WatchEventKind::Remove, {old_it->first}});
            ++old_it;
        } else if (old_it == before.end() || new_it->first < old_it->first) {
            events.push_back({WatchEventKind::Create, {new_it->first}});
            ++new_it;
        } else {
            const PollStamp& a = old_it->second;
            const PollStamp& b = new_it->second;
            if (a.is_dir != b.is_dir || (!b.is_dir && a != b))
                events.push_back({WatchEventKind::Modify, {new_it->first}});
            ++old_it;
            ++new_it;
        }
    }
    return events;
}
