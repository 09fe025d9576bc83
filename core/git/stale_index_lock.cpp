/*
 * Recovers from an index.lock left behind by a git run that ended early, and holds notes about
 * such recoveries until they are fetched. Removal starts from git's own failure text and passes a
 * chain of checks, where the first doubt answers false and leaves the file alone. The notes are a
 * separate, mutex-guarded store keyed by the exact folder string, so leaving and taking must spell
 * the folder alike.
 */
#include "git/stale_index_lock.h"

#include <filesystem>
#include <map>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include "base/text_util.h"
#include "git/git_request.h"
#include "git/process_runner.h"

const char* const kStaleLockNote = "Removed a stale .git/index.lock that a stopped git run had left.";

namespace {
constexpr std::string_view kLead = "Unable to create '";
constexpr std::string_view kTail = "': File exists";

// Cuts out the path between the two phrases: "Unable to create '/r/.git/index.lock': File exists"
// gives "/r/.git/index.lock". Text without both phrases, in that order, gives nothing.
std::optional<std::string> refused_lock_path(const std::string& text) {
    size_t lead = text.find(kLead);
    if (lead == std::string::npos) return std::nullopt;
    size_t begin = lead + kLead.size();
    size_t end = text.find(kTail, begin);
    if (end == std::string::npos) return std::nullopt;
    return text.substr(begin, end - begin);
}

struct Notes {
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> by_folder;
};
// Built on first use, so it is ready even for a caller that runs during static initialisation.
Notes& notes() {
    static Notes n;
    return n;
}
}  // namespace

bool remove_stale_index_lock(const std::string& folder, const std::string& failure_text) {
    std::optional<std::string> lock = refused_lock_path(failure_text);
    if (!lock) return false;
    std::filesystem::path lock_path(*lock);
    if (lock_path.filename() != "index.lock") return false;

    // Only the lock of this repository's own git folder, whatever the text named.
    ProcessResult where = run_process(git_request(folder, {"rev-parse", "--absolute-git-dir", "--show-toplevel"}));
    if (!where.succeeded()) return false;
    std::vector<std::string_view> lines = split_terminated(where.out, '\n');
    // rev-parse answers in the order of its arguments: the git folder first, then the top of the
    // work tree, which the running-process check needs.
    if (lines.size() < 2) return false;
    std::error_code error;
    // Compares the folders on disk rather than their spelling, so a symbolic link in either path
    // does not matter; an error counts as a mismatch.
    if (!std::filesystem::equivalent(lock_path.parent_path(), std::string(lines[0]), error) || error) return false;

    struct stat info;
    // lstat does not follow a symbolic link, so a link named index.lock is refused as not being a
    // regular file.
    if (::lstat(lock->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    auto modified = std::chrono::system_clock::from_time_t(info.st_mtime);
    // An age of 59 seconds keeps the lock and 60 passes; a modification time in the future gives a
    // negative age and keeps it too.
    if (std::chrono::system_clock::now() - modified < kStaleLockAge) return false;
    if (process_running_under(std::string(lines[1]))) return false;
    return ::unlink(lock->c_str()) == 0;
}

void leave_git_note(const std::string& folder, const std::string& note) {
    std::lock_guard lock(notes().mutex);
    notes().by_folder[folder].push_back(note);
}

std::vector<std::string> take_git_notes(const std::string& folder) {
    std::lock_guard lock(notes().mutex);
    auto found = notes().by_folder.find(folder);
    if (found == notes().by_folder.end()) return {};
    // Moved out before the erase, which destroys the stored list.
    std::vector<std::string> taken = std::move(found->second);
    notes().by_folder.erase(found);
    return taken;
}
