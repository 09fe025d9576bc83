#pragma once
// What a failed git run's text says went wrong.

#include <string_view>

enum class GitFailure { NotARepository, Conflict, Other };

// Read from the lower-cased combined output: "not a git repository" wins over
// "conflict" (a folder's name may hold the word), anything else is Other.
GitFailure classify_git_failure(std::string_view text);
