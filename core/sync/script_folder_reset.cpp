/*
 * Records the script's folder before a run and undoes the run's changes afterwards.
 * script_folder_entries has to run before the script writes, since reset_script_folder deletes an
 * untracked file that is missing from its map. Tracked files come back from git's index, untracked
 * ones from the bytes held in memory.
 */
#include "sync/script_folder_reset.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/paths.h"
#include "base/text_util.h"
#include "git/git_runner.h"
#include "watch/ignored_paths.h"

namespace {
const std::string kScriptFolder{SCRIPT_FOLDER_NAME};
const std::string kLiteralScriptFolder = ":(literal)" + kScriptFolder;

// An empty file gives an empty string and an unreadable one gives nothing, so the reset can tell
// them apart.
std::optional<std::string> file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}
}  // namespace

ScriptFolderEntries script_folder_entries(const std::string& folder) {
    ScriptFolderEntries entries;
    const std::filesystem::path root(folder);
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(root / kScriptFolder, error), end;
    if (error) return entries;  // no folder yet: the script may create it
    // The folder lists itself, so the reset does not take one that was already there for a created
    // one.
    entries.emplace(kScriptFolder, std::nullopt);
    for (; it != end; it.increment(error)) {
        if (error) break;
        std::optional<std::string> content;
        // A symlink gets no content, so its target is not read and the reset leaves the link
        // alone.
        if (it->is_regular_file(error) && !it->is_symlink(error)) content = file_bytes(it->path());
        entries.emplace(it->path().lexically_relative(root).generic_string(), std::move(content));
    }
    return entries;
}

void reset_script_folder(const std::string& folder, const ScriptFolderEntries& before) {
    // From the index, which the cycle has unstaged its own part of: only
    // tracked files change, and what the user staged by hand is what they get.
    ProcessResult differs = run_git_process(folder, {"diff", "--quiet", "--", kLiteralScriptFolder});
    // Exit code 1 means differences; 0 means none, and other codes are errors, after which nothing
    // is restored.
    if (differs.exited_normally && differs.exit_code == 1)
        run_git(folder, {"restore", "--worktree", "--", kLiteralScriptFolder});

    // With -z the names come unquoted, in the same "/"-separated form as the keys of the map.
    Outcome untracked = run_git_stdout(folder, {"ls-files", "--others", "--exclude-standard", "-z", "--", kLiteralScriptFolder});
    if (!untracked.ok) return;
    std::vector<std::filesystem::path> created_folders;
    const std::filesystem::path root(folder);
    for (std::string_view listed : split_terminated(untracked.text, '\0')) {
        const std::string entry(listed);
        if (entry.empty()) continue;
        if (auto found = before.find(entry); found != before.end()) {
            if (found->second && file_bytes(root / entry) != found->second)
                replace_file_unfollowed((root / entry).string(), *found->second);
            continue;
        }
        std::error_code error;
        std::filesystem::remove(root / entry, error);
        // The folders the file was created in, up to the script's folder.
        for (std::filesystem::path up = std::filesystem::path(entry).parent_path(); !up.empty();
             up = up.parent_path())
            if (!before.count(up.generic_string())) created_folders.push_back(root / up);
    }
    // Deepest first; a folder that still holds something stays.
    std::sort(created_folders.begin(), created_folders.end(), std::greater<>());
    // A path sorts before what lies under it, so descending order puts a/b ahead of a. A folder
    // listed twice may be gone the second time; is_empty then fails and returns false.
    for (const auto& created : created_folders) {
        std::error_code error;
        if (std::filesystem::is_empty(created, error)) std::filesystem::remove(created, error);
    }
}
