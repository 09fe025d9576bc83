/*
 * Keeps a marker file in a repository's git folder while a pull of ours runs, beside an in-process
 * count of such pulls. The constructor counts the pull and then writes the file; the destructor
 * counts down, and the last pull out removes it unless a rebase remains. Both sides, and the
 * stale-marker check, hold one mutex across the count and the file, so a check on another thread
 * cannot delete a marker between the counting and the writing.
 */
#include "git/pull_marker.h"

#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

#include "git/git_folder.h"

namespace {
constexpr const char* kMarkerName = "quenby-pull";
constexpr const char* kMarkerText =
    "Quenby Dade is pulling here. A rebase found while this file exists was begun by its pull.\n";

// Pulls of ours running now, by repository; the command thread and the worker both pull.
std::mutex running_mutex;
// Entries are erased at zero, so a key's presence alone means that a pull runs there.
std::map<std::filesystem::path, int> running;

// One spelling per repository, so that two pulls reaching it through a symbolic link share a
// count; if resolving fails, the path is used as given.
std::filesystem::path key_of(const std::filesystem::path& git_dir) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(git_dir, error);
    return error ? git_dir : canonical;
}

void remove_marker(const std::filesystem::path& git_dir) {
    std::error_code error;
    std::filesystem::remove(git_dir / kMarkerName, error);
}
}  // namespace

PullMarker::PullMarker(const std::string& folder) {
    std::optional<std::filesystem::path> found = git_folder(folder);
    if (!found) return;
    git_dir_ = key_of(*found);
    std::lock_guard lock(running_mutex);
    // Counted before the rebase check, because the destructor counts down even for a pull that
    // wrote no marker.
    ++running[git_dir_];
    if (rebase_state_folder(git_dir_)) return;
    std::ofstream out(git_dir_ / kMarkerName, std::ios::binary | std::ios::trunc);
    out << kMarkerText;
    out.close();
    // Tested after close(), so that a failed flush also leaves written_ false.
    written_ = static_cast<bool>(out);
}

PullMarker::~PullMarker() {
    if (git_dir_.empty()) return;
    std::lock_guard lock(running_mutex);
    // With two pulls the first to end takes the count from 2 to 1 and leaves the marker for the
    // other.
    if (--running[git_dir_] > 0) return;
    running.erase(git_dir_);
    if (!rebase_state_folder(git_dir_)) remove_marker(git_dir_);
}

bool PullMarker::sole_owner() const {
    if (!written_) return false;
    std::lock_guard lock(running_mutex);
    auto it = running.find(git_dir_);
    return it != running.end() && it->second == 1;
}

bool pull_marker_found(const std::filesystem::path& git_dir) {
    std::error_code error;
    return std::filesystem::exists(git_dir / kMarkerName, error);
}

void drop_stale_pull_marker(const std::filesystem::path& git_dir) {
    std::filesystem::path key = key_of(git_dir);
    std::lock_guard lock(running_mutex);
    if (running.contains(key) || rebase_state_folder(key)) return;
    remove_marker(key);
}
