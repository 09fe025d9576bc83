/*
 * Reads a blob through git and remembers the last one for each folder, so a repeated request for
 * the same object starts no process.
 */
#include "sync/committed_blobs.h"

#include <map>
#include <mutex>
#include <utility>

#include "git/git_runner.h"

std::optional<std::string> committed_blob(const std::string& folder, const std::string& object) {
    static std::mutex guard;
    static std::map<std::string, std::pair<std::string, std::string>> last;  // folder to object and bytes
    {
        std::lock_guard lock(guard);
        if (auto kept = last.find(folder); kept != last.end() && kept->second.first == object) return kept->second.second;
    }
    // The lock is not held while git runs, so concurrent misses may each read; the last to store
    // wins.
    ProcessResult shown = run_git_process(folder, {"cat-file", "blob", object});
    if (!shown.succeeded()) return std::nullopt;
    std::lock_guard lock(guard);
    last[folder] = {object, shown.out};
    return shown.out;
}
