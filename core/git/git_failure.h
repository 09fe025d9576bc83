#pragma once
// What a failed git run's text says went wrong.

#include <optional>
#include <string>
#include <string_view>

// GitMissing and FolderMissing are this program's own texts for a run that
// could not start (git_start_failure_text); DubiousOwnership is git refusing
// a repository for its owner (safe.directory).
enum class GitFailure { GitMissing, FolderMissing, DubiousOwnership, NotARepository, Conflict, Other };

// Read from the lower-cased combined output. Our own start texts come first
// (a folder's name may hold any word), then the ownership refusal, then "not
// a git repository" wins over "conflict"; anything else is Other.
GitFailure classify_git_failure(std::string_view text);

// "git was not found. Install git and restart Quenby Dade."
std::string git_not_found_text();
// "Folder not found: <folder>. Syncing resumes when it is back."
std::string folder_not_found_text(std::string_view folder);

// The failure text of a git run in `folder` that did not start: the folder
// gone, git not on PATH, or else the operating system's own text.
std::string git_start_failure_text(const std::optional<std::string>& folder, const std::string& start_error);

// The reason, in one line, when git could not look at the repository at all:
// git missing, the folder gone, or the folder refused for its owner.
std::optional<std::string> unusable_repository_reason(std::string_view text);

// True when the text says the remote could not be reached at all (name
// lookup, connection refused or timed out, no route, a stalled transfer, our
// ceiling), as opposed to a remote that answered and said no.
bool is_unreachable_network(std::string_view text);

// True when a push was refused only because the remote has commits we lack
// (a teammate pushed first, or at the same time): the next good pull rebases
// onto them and pushes.
bool is_push_behind_remote(std::string_view text);

// Git's reason in one line: its "error:", "fatal:" and "remote:" lines, the
// refs it says were rejected and our ceiling's sentence, each trimmed, joined
// with "; ". A text without any of them comes back whole, in one line.
std::string git_reason_line(std::string_view text);
