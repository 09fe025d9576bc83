/*
 * Works out the current branch or commit from the repository's files, giving no answer whenever
 * they leave doubt. read_work_tree_head first checks that the environment, the folder and its
 * owner allow a direct read, then passes the git folder to read_head. That parses HEAD and, for a
 * branch, has branch_commit look up the hash in the shared folder found by common_dir.
 */
#include "git/head_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "base/regular_file.h"
#include "base/paths.h"
#include "base/text_util.h"
#include "git/git_folder.h"

namespace {
// 40 digits is a SHA-1 name, 64 a SHA-256 one; upper-case digits are turned down.
bool is_hash(std::string_view text) {
    return (text.size() == 40 || text.size() == 64) &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

// Refs are shared by every work tree of a repository; a linked one names the
// shared folder in its "commondir" file.
std::filesystem::path common_dir(const std::filesystem::path& git_dir) {
    std::optional<std::string> named = read_regular_file((git_dir / "commondir").string());
    if (!named) return git_dir;
    std::filesystem::path common = first_line(*named);
    // A relative name counts from git_dir: "../.." in /r/.git/worktrees/w leads to /r/.git.
    return common.is_absolute() ? common : git_dir / common;
}

// Missing is a firm answer, a branch with no commit yet; Unsure makes read_head return nothing.
enum class Found { Hash, Missing, Unsure };

// The branch's hash from its loose file, else from packed-refs.
Found branch_commit(const std::filesystem::path& common, const std::string& ref, std::string& hash) {
    std::error_code error;
    // The loose file comes first because packed-refs can still hold an older hash for the same
    // branch.
    const std::filesystem::path loose = common / ref;
    if (std::optional<std::string> text = read_regular_file(loose.string())) {
        hash = first_line(*text);
        // A ref that points at another ref ("ref: ...") fails is_hash and ends as Unsure. `hash`
        // is meaningful only with Found::Hash.
        return is_hash(hash) ? Found::Hash : Found::Unsure;
    }
    // Something stands at this path but could not be read, so falling back to packed-refs might
    // give an outdated hash. symlink_status does not follow links, so a dangling one counts too.
    if (std::filesystem::exists(std::filesystem::symlink_status(loose, error))) return Found::Unsure;
    std::optional<std::string> packed = read_regular_file((common / "packed-refs").string());
    if (!packed) return std::filesystem::exists(std::filesystem::symlink_status(common / "packed-refs", error))
                            ? Found::Unsure
                            : Found::Missing;
    for (std::string_view line : split_terminated(*packed, '\n')) {
        // "<hash> <ref>"; comments start with "#", peeled tags with "^".
        size_t blank = line.find(' ');
        // The whole name must match, so "refs/heads/a" never picks up "refs/heads/ab". Peeled
        // lines hold no blank and drop out here.
        if (blank == std::string_view::npos || line.substr(blank + 1) != ref) continue;
        hash = std::string(line.substr(0, blank));
        return is_hash(hash) ? Found::Hash : Found::Unsure;
    }
    return Found::Missing;
}
}  // namespace

std::optional<HeadState> read_head(const std::filesystem::path& git_dir) {
    std::optional<std::string> text = read_regular_file((git_dir / "HEAD").string());
    if (!text) return std::nullopt;
    const std::string line = first_line(*text);
    HeadState head;
    if (is_hash(line)) {
        head.detached = true;
        head.commit = line;
        return head;
    }
    if (!line.starts_with("ref: refs/heads/")) return std::nullopt;
    // Cuts the five characters of "ref: ", leaving a path such as "refs/heads/main" that also
    // serves as the loose file's place.
    const std::string ref = line.substr(5);
    // The reftable storage leaves this placeholder in HEAD.
    if (ref == "refs/heads/.invalid") return std::nullopt;
    std::string hash;
    switch (branch_commit(common_dir(git_dir), ref, hash)) {
    case Found::Hash: head.commit = hash; return head;
    case Found::Missing: return head;
    case Found::Unsure: break;
    }
    return std::nullopt;
}

std::optional<WorkTreeHead> read_work_tree_head(const std::string& folder) {
    // Each of these moves what git reads, or where.
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_COMMON_DIR", "GIT_OBJECT_DIRECTORY"})
        if (std::getenv(name)) return std::nullopt;
    std::error_code error;
    // Any kind of entry will do, since a linked work tree has a ".git" file instead of a folder.
    if (!std::filesystem::exists(std::filesystem::symlink_status(join_path(folder, ".git"), error))) return std::nullopt;
    std::optional<std::filesystem::path> git_dir = git_folder(folder);
    if (!git_dir) return std::nullopt;
    for (const std::string& path : {folder, git_dir->string()}) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return std::nullopt;
    }
    std::optional<HeadState> head = read_head(*git_dir);
    if (!head) return std::nullopt;
    return WorkTreeHead{std::move(*git_dir), std::move(*head)};
}
