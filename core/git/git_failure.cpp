#include "git/git_failure.h"

#include <string>

#include "base/text_util.h"

GitFailure classify_git_failure(std::string_view text) {
    const std::string lower = ascii_lower(text);
    if (contains(lower, "not a git repository")) return GitFailure::NotARepository;
    if (contains(lower, "conflict")) return GitFailure::Conflict;
    return GitFailure::Other;
}
