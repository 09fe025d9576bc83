// Git may print warnings or traces on standard error and still succeed; what
// the engine parses must come from standard output alone.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QFile>

#include "conflict_repos.h"
#include "git/git_runner.h"
#include "git_sandbox.h"
#include "repo/conflicts.h"
#include "repo/project_history.h"
#include "repo/sync_indicators.h"
#include "base/text_util.h"

namespace {
const char* kNoise = "trace: git.c:460 noise on standard error";

// The real git, followed by a line on standard error, its exit code kept.
void put_noisy_git_first_on_path(const GitSandbox& sandbox) {
    // The wrapper calls git by its full path; a plain "git" would find the wrapper again through
    // PATH and recurse.
    std::string real = trim_unicode(sandbox.git_ok(sandbox.root(), {"--exec-path"})) + "/git";
    std::string bin = sandbox.path("noisy-bin");
    // The exit code is saved before echo overwrites $?, so failures of the real git stay failures.
    // Quoting "$@" keeps arguments with spaces whole.
    sandbox.write_file(bin + "/git", "#!/bin/sh\n'" + real + "' \"$@\"\nrc=$?\necho '" + kNoise + "' >&2\nexit $rc\n");
    QFile::setPermissions(QString::fromStdString(bin + "/git"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);  // the sandbox restores PATH
}

// Callers look the project up as "p1", whatever folder it is given. Just the sending half of the
// channel is kept.
AppState state_with(const std::string& folder) {
    Config config;
    config.projects = {Project{"p1", "Docs", folder, "acme/docs", false, ""}};
    return AppState("", config, make_channel<SyncMsg>().first);
}
}  // namespace

// Setup runs with the plain git and the wrapper goes in afterwards, so `head` is a noise-free
// value to compare with.
TEST(StdoutParsers, NoiseOnStandardErrorIsNeverReadAsData) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    std::string head = trim_unicode(sandbox.git_ok(work, {"rev-parse", "HEAD"}));
    std::string conflicted = make_diverged_repo(sandbox, "repo", {{"a.md", "base\n"}}, {{{"a.md", "mine\n"}}},
                                                {{{"a.md", "theirs\n"}}});
    // The merge is meant to fail: it stops on a.md and leaves the conflict stages in the index for
    // the checks below.
    ASSERT_FALSE(sandbox.git(conflicted, {"merge", "-q", "other"}).ok);
    put_noisy_git_first_on_path(sandbox);

    // The messages still carry both streams.
    EXPECT_TRUE(contains(run_git(work, {"rev-parse", "HEAD"}).text, kNoise));

    // The remote has nothing new, so the pull succeeds and reports the unchanged head.
    EXPECT_EQ(git_pull_rebase(work), Outcome::success(head));
    EXPECT_EQ(git_output_trimmed(work, {"rev-parse", "HEAD"}), head);
    // The raw variant keeps git's final newline, which the trimmed one above removes.
    EXPECT_EQ(run_git_stdout(work, {"rev-parse", "HEAD"}), Outcome::success(head + "\n"));
    // In a merge, stage 2 is the current branch's side, here "mine", and stage 3 the side being
    // merged in.
    EXPECT_EQ(git_show_stage(conflicted, 2, "a.md"), "mine\n");
    EXPECT_EQ(git_indicator_probe(work), std::make_pair(false, false)) << "a clean checkout has nothing to push";

    AppState history_state = state_with(work);
    std::vector<HistoryEntry> history = project_history(history_state, std::string("p1"));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].sha, head);
    // A noise line parsed as a path would show up as a second file name.
    EXPECT_EQ(history[0].files, std::vector<std::string>{"README.md"});

    AppState conflict_state = state_with(conflicted);
    auto listing = project_conflicts(conflict_state, "p1");
    ASSERT_TRUE(listing.ok()) << listing.error;
    // One conflicted file gives one entry; its two sides come from the diverged commits.
    ASSERT_EQ(listing.value->size(), 1u);
    EXPECT_EQ((*listing.value)[0].path, "a.md");
    EXPECT_EQ((*listing.value)[0].mine.text, "mine\n");
    EXPECT_EQ((*listing.value)[0].theirs.message, "other 1");
}
