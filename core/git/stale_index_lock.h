#pragma once
// A crash's index.lock: recognised in git's refusal, removed only when stale.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// How old a lock must be before it counts as stale.
inline constexpr std::chrono::seconds kStaleLockAge{60};

// The note the status detail carries once a stale lock was removed.
extern const char* const kStaleLockNote;

// When `failure_text` is git's refusal to create an index.lock that exists,
// the lock is `folder`'s repository's own, it is at least kStaleLockAge old
// and no child of ours runs in that work tree: removes it and answers true.
// A younger lock (a user's own git may hold it) is never touched.
bool remove_stale_index_lock(const std::string& folder, const std::string& failure_text);

// Notes left for `folder` by runs that recovered (such as kStaleLockNote),
// each returned once, oldest first.
void leave_git_note(const std::string& folder, const std::string& note);
std::vector<std::string> take_git_notes(const std::string& folder);
