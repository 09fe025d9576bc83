/*
 * Checks read_head against real git: the first test takes one repository through successive states
 * of HEAD and compares the answers with git rev-parse, the second writes HEAD and branch files by
 * hand and expects no answer. The first test's steps share a repository and build on each other,
 * so their order matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/text_util.h"
#include "git/head_file.h"
#include "git_sandbox.h"

namespace {
// Each state git itself leaves HEAD in, read back as git reads it.
TEST(HeadFile, ReadsWhatGitSaysHeadIs) {
    GitSandbox sandbox;
    const std::string work = sandbox.path("work");
    sandbox.git_ok(sandbox.root(), {"init", "-q", "-b", "main", work});
    std::optional<HeadState> unborn = read_head(work + "/.git");
    ASSERT_TRUE(unborn);
    EXPECT_FALSE(unborn->detached);
    EXPECT_FALSE(unborn->commit) << "a branch with no commit yet";

    sandbox.commit_file(work, "a.md", "a\n");
    auto head = [&](const std::string& folder) { return trim_unicode(sandbox.git_ok(folder, {"rev-parse", "HEAD"})); };
    struct Step {
        const char* what;
        std::function<void()> make;
        std::string folder;  // whose HEAD
        bool detached;
    };
    const std::string linked = sandbox.path("linked");
    // Run in order, each on what the last left: pack-refs moves main into packed-refs, and the
    // next commit writes a loose main beside the old packed entry, so a reader that preferred
    // packed-refs would return the outdated commit.
    const Step steps[] = {
        {"a loose branch", [] {}, work, false},
        {"a packed branch", [&] { sandbox.git_ok(work, {"pack-refs", "--all"}); }, work, false},
        {"a commit on a packed branch", [&] { sandbox.commit_file(work, "b.md", "b\n"); }, work, false},
        {"detached", [&] { sandbox.git_ok(work, {"checkout", "-q", "--detach"}); }, work, true},
        {"a linked work tree", [&] { sandbox.git_ok(work, {"worktree", "add", "-q", "-b", "side", linked}); }, linked, false},
    };
    for (const Step& step : steps) {
        step.make();
        // A linked work tree has a git directory of its own, with its own HEAD, so git is asked
        // for the path instead of appending /.git.
        const std::string git_dir = trim_unicode(sandbox.git_ok(step.folder, {"rev-parse", "--absolute-git-dir"}));
        std::optional<HeadState> read = read_head(git_dir);
        ASSERT_TRUE(read) << step.what;
        EXPECT_EQ(read->detached, step.detached) << step.what;
        EXPECT_EQ(read->commit.value_or(""), head(step.folder)) << step.what;
    }
}

TEST(HeadFile, FilesThatCannotTellAreNotGuessedAt) {
    GitSandbox sandbox;
    const std::string git_dir = sandbox.path("repo.git");
    const std::pair<const char*, const char*> cases[] = {
        {"ref: refs/heads/.invalid\n", "the reftable storage's placeholder"},
        {"ref: refs/remotes/origin/main\n", "not a branch"},
        {"not a ref\n", "unreadable text"},
    };
    for (auto [text, what] : cases) {
        sandbox.write_file(git_dir + "/HEAD", text);
        EXPECT_FALSE(read_head(git_dir)) << what;
    }
    sandbox.write_file(git_dir + "/HEAD", "ref: refs/heads/main\n");
    // HEAD now names a proper branch, so the refusal can come only from the branch file, which
    // holds a ref name where a commit id belongs.
    sandbox.write_file(git_dir + "/refs/heads/main", "ref: refs/heads/other\n");
    EXPECT_FALSE(read_head(git_dir)) << "a branch that names another ref";
    EXPECT_FALSE(read_head(sandbox.path("nowhere")));
}
}  // namespace
