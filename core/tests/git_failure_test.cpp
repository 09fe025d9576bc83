#include <gtest/gtest.h>

#include <string>

#include "git/git_failure.h"

namespace {

// The commit cycle and the pulls read a failure through this one rule; a
// folder whose name holds "conflict" must not turn a missing checkout into a
// conflict to resolve.
TEST(GitFailure, NotARepositoryWinsOverConflictInAnyCase) {
    struct Case {
        std::string text;
        GitFailure expected;
    };
    const Case cases[] = {
        {"fatal: not a git repository (or any of the parent directories): .git\n", GitFailure::NotARepository},
        {"fatal: Not A Git Repository: '/home/u/conflict-notes/.git'\n", GitFailure::NotARepository},
        {"CONFLICT (content): Merge conflict in README.md\n", GitFailure::Conflict},
        {"error: could not apply 1a2b3c... conflicting edit\n", GitFailure::Conflict},
        {"fatal: unable to access 'https://github.com/acme/docs.git/': Could not resolve host\n", GitFailure::Other},
        {"", GitFailure::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_git_failure(c.text), c.expected) << c.text;
}

}  // namespace
