/*
 * Runs project_conflicts and resolve_conflict against real git repositories in a sandbox. Most
 * tests build diverged branches or stashed edits, let a git command stop on a conflict, wrap the
 * folder in an AppState, list the conflicts and then resolve them file by file. The rule behind
 * them is that "mine" means the user's own work, whichever index stage git keeps it in: stage 2 in
 * a merge, stage 3 in a rebase or a reapplied stash. After each resolution they look at the
 * working file, the index or the history, since the last resolved file may also commit the merge
 * or continue the rebase.
 */
#include "repo/conflicts.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "conflict_repos.h"
#include "git_sandbox.h"
#include "scoped_env.h"
#include "base/text_util.h"

// gtest finds this through argument-dependent lookup, so it must stay in the global namespace
// beside the type and not move into the unnamed one. A failed comparison then shows the fields
// instead of raw bytes.
void PrintTo(const ConflictSide& side, std::ostream* os) {
    *os << "{label \"" << side.label << "\", commit \"" << side.commit << "\", message \"" << side.message
        << "\", text \"" << side.text << "\"}";
}

namespace {
const char* kNoConflict = "That file no longer has a conflict.";

// "bare" has no folder and serves the refusal cases; "p1" is linked to the given folder and can
// also be reached through its cloud id, "cloud-1".
AppState state_with(const std::string& folder) {
    Config config;
    config.projects = {{"bare", "Unlinked", "", "acme/bare", false, ""},
                       {"p1", "Docs", folder, "acme/docs", false, "cloud-1"}};
    return AppState("", config, make_channel<SyncMsg>().first);
}

// Git picks the abbreviation length itself, so the expected hash is asked from git rather than cut
// from the full one. The trim removes the newline that rev-parse prints.
std::string short_hash(GitSandbox& sandbox, const std::string& folder, const std::string& ref) {
    return trim_unicode(sandbox.git_ok(folder, {"rev-parse", "--short", ref}));
}

// A failed listing is reported here and then gives an empty list, so a check for "no conflicts"
// cannot pass quietly on an error.
std::vector<std::string> listed_paths(AppState& state) {
    auto listing = project_conflicts(state, "p1");
    EXPECT_TRUE(listing.ok()) << listing.error;
    std::vector<std::string> paths;
    for (const auto& file : listing.value.value_or(std::vector<ConflictFile>{})) paths.push_back(file.path);
    return paths;
}

// "main" and "other" both edit every named file, then main merges other.
std::string stopped_merge(GitSandbox& sandbox, const std::vector<std::string>& files) {
    // other.md is in the base commit and neither branch touches it, so it is tracked but never
    // conflicts; later tests put uncommitted edits in it.
    FileEdits base{{"other.md", "untouched\n"}}, mine, theirs;
    for (const auto& f : files) {
        base[f] = "base " + f + "\n";
        mine[f] = "mine " + f + "\n";
        theirs[f] = "theirs " + f + "\n";
    }
    std::string folder = make_diverged_repo(sandbox, "repo", base, {mine}, {theirs});
    // The merge has to fail, since a clean one would leave nothing to resolve.
    EXPECT_FALSE(sandbox.git(folder, {"merge", "-q", "other"}).ok);
    return folder;
}
}  // namespace

// The state has no projects and the path is invalid as well, yet the answer is about the side,
// which fixes the order of the checks. The match is exact: git's own word "ours", other capitals
// and a trailing space are all refused.
TEST(Conflicts, SideIsCheckedBeforeAnythingElse) {
    AppState state("", Config{}, make_channel<SyncMsg>().first);
    for (std::string side : {"Ours", "ours", "", "mine ", "MINE", "Theirs"})
        EXPECT_EQ(resolve_conflict(state, "missing", "../x", side), Outcome::failure("Choose your version or theirs."))
            << '"' << side << '"';
}

TEST(Conflicts, ProjectWithoutFolderIsRefused) {
    AppState state = state_with("/unused");
    // An unlinked project and an unknown id get the same answer. The "../a.md" call shows that the
    // folder is checked before the path.
    for (std::string id : {"bare", "missing"}) {
        EXPECT_EQ(project_conflicts(state, id).error, "Link a local folder before resolving conflicts.") << id;
        EXPECT_EQ(resolve_conflict(state, id, "a.md", "mine"), Outcome::failure("Link a local folder first.")) << id;
        EXPECT_EQ(resolve_conflict(state, id, "../a.md", "theirs"), Outcome::failure("Link a local folder first."));
    }
}

TEST(Conflicts, ParentComponentsAreRefusedOtherDotsPass) {
    GitSandbox sandbox;
    // Both names contain consecutive dots without having ".." as a whole component, so they must
    // stay resolvable.
    std::string folder = stopped_merge(sandbox, {"a..b.md", ".../c.md"});
    AppState state = state_with(folder);
    // The backslash counts as a separator here too: "..\a..b.md" is refused just like
    // "../a..b.md".
    for (std::string path : {"../a..b.md", "x/../a..b.md", "..\\a..b.md", "...\\..\\c.md", "..", "a/.."})
        EXPECT_EQ(resolve_conflict(state, "p1", path, "mine"), Outcome::failure("That file path is not valid."))
            << path;
    // The explicit length of 9 covers the 7 characters of the name, the zero byte and the "x".
    // Without it the string would end at the zero byte and become the valid "a..b.md".
    EXPECT_EQ(resolve_conflict(state, "p1", std::string("a..b.md\0x", 9), "mine"),
              Outcome::failure("That file path is not valid."));
    // The refused calls resolved nothing, so both conflicts are still listed.
    EXPECT_EQ(listed_paths(state).size(), 2u);

    // The cloud id finds the same project as "p1".
    EXPECT_EQ(resolve_conflict(state, "cloud-1", "a..b.md", "mine"),
              Outcome::success("Kept that version. Other files still conflict."));
    EXPECT_EQ(resolve_conflict(state, "p1", ".../c.md", "theirs"),
              Outcome::success("Resolved. The merge commit is ready."));
}

TEST(Conflicts, MergeListsBothSidesThenResolvesFileByFile) {
    GitSandbox sandbox;
    // A non-ASCII name, which git quotes in line-separated output.
    std::string folder = stopped_merge(sandbox, {"a.md", "café.md"});
    AppState state = state_with(folder);

    auto listing = project_conflicts(state, "p1");
    ASSERT_TRUE(listing.ok()) << listing.error;
    ASSERT_EQ(listing.value->size(), 2u);
    // Git keeps the index sorted by path, so a.md comes first whatever order the files were made
    // in.
    const ConflictFile& a = (*listing.value)[0];
    EXPECT_EQ(a.path, "a.md");
    // In a merge, mine is described from HEAD and theirs from the merged branch; both carry the
    // subject of their last commit.
    EXPECT_EQ(a.mine, (ConflictSide{"main", short_hash(sandbox, folder, "HEAD"), "main 1", "mine a.md\n"}));
    EXPECT_EQ(a.theirs, (ConflictSide{"other", short_hash(sandbox, folder, "other"), "other 1", "theirs a.md\n"}));
    EXPECT_EQ((*listing.value)[1].path, "café.md");
    EXPECT_EQ((*listing.value)[1].theirs.text, "theirs café.md\n");

    // While another file conflicts the merge must stay open, so this call only settles a.md.
    EXPECT_EQ(resolve_conflict(state, "p1", "a.md", "mine"),
              Outcome::success("Kept that version. Other files still conflict."));
    EXPECT_EQ(sandbox.read_file(folder + "/a.md"), "mine a.md\n");
    EXPECT_EQ(listed_paths(state), std::vector<std::string>{"café.md"});

    EXPECT_EQ(resolve_conflict(state, "p1", "café.md", "theirs"),
              Outcome::success("Resolved. The merge commit is ready."));
    EXPECT_EQ(sandbox.read_file(folder + "/café.md"), "theirs café.md\n");
    // Only a merge commit has a second parent. That it equals "other" shows that the merge itself
    // was concluded, not an ordinary commit made.
    EXPECT_EQ(sandbox.git_ok(folder, {"rev-parse", "HEAD^2"}), sandbox.git_ok(folder, {"rev-parse", "other"}));
    EXPECT_EQ(sandbox.git_ok(folder, {"status", "--porcelain"}), "");
    EXPECT_TRUE(listed_paths(state).empty());
}

TEST(Conflicts, RebaseSwapsStagesRefsAndCheckoutOption) {
    GitSandbox sandbox;
    std::string folder = make_diverged_repo(sandbox, "repo", {{"a.md", "base\n"}}, {{{"a.md", "mine\n"}}},
                                            {{{"a.md", "theirs\n"}}});
    // Taken before the rebase, because main moves to a rewritten commit once the rebase ends.
    std::string mine_commit = short_hash(sandbox, folder, "main");
    // A rebase checks out "other" and replays main's commit on top, so git's "ours" is now the
    // other branch. The expectations below still want the user's commit as mine.
    ASSERT_FALSE(sandbox.git(folder, {"rebase", "other"}).ok);
    AppState state = state_with(folder);

    auto listing = project_conflicts(state, "p1");
    ASSERT_TRUE(listing.ok()) << listing.error;
    ASSERT_EQ(listing.value->size(), 1u);
    EXPECT_EQ((*listing.value)[0].mine, (ConflictSide{"main", mine_commit, "main 1", "mine\n"}));
    EXPECT_EQ((*listing.value)[0].theirs,
              (ConflictSide{"other", short_hash(sandbox, folder, "other"), "other 1", "theirs\n"}));

    // The continuation's commit would open the user's editor: it must not wait
    // for one, nor sign as the app (the user's own git identity commits it).
    ScopedEnv editor("GIT_EDITOR", "false");
    EXPECT_EQ(resolve_conflict(state, "p1", "a.md", "mine"), Outcome::success("Resolved. The rebase continued."));
    EXPECT_EQ(sandbox.read_file(folder + "/a.md"), "mine\n");
    // A straight line with "main 1" on top of "other 1" shows that the commit was replayed, not
    // merged.
    EXPECT_EQ(sandbox.git_ok(folder, {"log", "--format=%s", "main"}), "main 1\nother 1\nbase\n");
    EXPECT_EQ(sandbox.git_ok(folder, {"log", "-1", "--format=%cn", "main"}), "Sandbox User\n");
    EXPECT_EQ(sandbox.git_ok(folder, {"status", "--porcelain"}), "");
}

// Git before 2.31 does not know "--path-format=absolute": rev-parse echoes it
// and answers the state folders relative to the repository it ran in.
TEST(Conflicts, RebaseIsFoundWithAGitThatEchoesPathFormat) {
    GitSandbox sandbox;
    std::string folder = make_diverged_repo(sandbox, "repo", {{"a.md", "base\n"}}, {{{"a.md", "mine\n"}}},
                                            {{{"a.md", "theirs\n"}}});
    // The rebase is started with the real git; the wrapper made below is only in place for the
    // calls under test.
    ASSERT_FALSE(sandbox.git(folder, {"rebase", "other"}).ok);
    const std::string bin = sandbox.path("git-2.30");
    // The wrapper runs git by its full path, since a search through PATH would find the wrapper
    // again.
    const std::string real_git = trim_unicode(sandbox.git_ok(sandbox.root(), {"--exec-path"})) + "/git";
    // The loop takes off each argument and puts it back at the end unless it is the path-format
    // option, so the rest keep their order. If the option was there, it is echoed as the first
    // output line: "rev-parse --path-format=absolute X" prints the option, then whatever
    // "rev-parse X" answers.
    sandbox.write_file(bin + "/git",
                       "#!/bin/sh\nechoed=\nfor a; do shift\n"
                       "  if [ \"$a\" = --path-format=absolute ]; then echoed=1; else set -- \"$@\" \"$a\"; fi\ndone\n"
                       "[ -n \"$echoed\" ] && echo --path-format=absolute\nexec '" + real_git + "' \"$@\"\n");
    std::filesystem::permissions(bin + "/git", std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", bin + ":" + std::getenv("PATH"));
    // Relative answers would resolve by luck if the test ran inside the repository, and the case
    // would prove nothing.
    ASSERT_NE(std::filesystem::current_path(), std::filesystem::path(folder));
    AppState state = state_with(folder);

    auto listing = project_conflicts(state, "p1");
    ASSERT_TRUE(listing.ok()) << listing.error;
    ASSERT_EQ(listing.value->size(), 1u);
    EXPECT_EQ((*listing.value)[0].mine.text, "mine\n");
    EXPECT_EQ(resolve_conflict(state, "p1", "a.md", "mine"), Outcome::success("Resolved. The rebase continued."));
    EXPECT_EQ(sandbox.read_file(folder + "/a.md"), "mine\n");
}

// Git keeps REBASE_HEAD after a rebase that stopped has finished; a later
// merge must still keep mine with "--ours" and describe mine from HEAD.
TEST(Conflicts, MergeAfterFinishedRebaseIsNoRebase) {
    GitSandbox sandbox;
    std::string folder = make_diverged_repo(sandbox, "repo", {{"a.md", "base\n"}}, {{{"a.md", "mine\n"}}},
                                            {{{"a.md", "theirs\n"}}});
    ASSERT_FALSE(sandbox.git(folder, {"rebase", "other"}).ok);
    AppState state = state_with(folder);
    // Finishing the rebase is part of the setup: it leaves a REBASE_HEAD that names an old commit
    // and no rebase in progress.
    ASSERT_EQ(resolve_conflict(state, "p1", "a.md", "mine"), Outcome::success("Resolved. The rebase continued."));

    // Main now contains "other 1", so both branches need a further commit on the same line to
    // conflict again.
    sandbox.git_ok(folder, {"checkout", "-q", "other"});
    commit_edits(sandbox, folder, {{"a.md", "theirs again\n"}}, "other 2");
    sandbox.git_ok(folder, {"checkout", "-q", "main"});
    commit_edits(sandbox, folder, {{"a.md", "mine again\n"}}, "main 2");
    ASSERT_FALSE(sandbox.git(folder, {"merge", "-q", "other"}).ok);

    auto listing = project_conflicts(state, "p1");
    ASSERT_TRUE(listing.ok()) << listing.error;
    ASSERT_EQ(listing.value->size(), 1u);
    // Describing mine from the leftover REBASE_HEAD would give "main 1" instead of "main 2".
    EXPECT_EQ((*listing.value)[0].mine, (ConflictSide{"main", short_hash(sandbox, folder, "HEAD"), "main 2", "mine again\n"}));
    EXPECT_EQ((*listing.value)[0].theirs.message, "other 2");
    EXPECT_EQ(resolve_conflict(state, "p1", "a.md", "mine"), Outcome::success("Resolved. The merge commit is ready."));
    EXPECT_EQ(sandbox.read_file(folder + "/a.md"), "mine again\n");
}

TEST(Conflicts, RebaseContinuationStoppingAgainGivesGitsTextThenNewConflicts) {
    GitSandbox sandbox;
    // Main has two commits, one for each file, while "other" changes both files in one. The replay
    // therefore stops twice, first on a.md and then on b.md.
    std::string folder =
        make_diverged_repo(sandbox, "repo", {{"a.md", "base a\n"}, {"b.md", "base b\n"}},
                           {{{"a.md", "mine a\n"}}, {{"b.md", "mine b\n"}}},
                           {{{"a.md", "theirs a\n"}, {"b.md", "theirs b\n"}}});
    ASSERT_FALSE(sandbox.git(folder, {"rebase", "other"}).ok);
    AppState state = state_with(folder);

    // The result is a failure because the rebase stopped again, although a.md itself was resolved
    // and holds the chosen text. Callers need to list the conflicts anew after such an answer.
    Outcome resolved = resolve_conflict(state, "p1", "a.md", "mine");
    EXPECT_FALSE(resolved.ok);
    EXPECT_TRUE(contains(resolved.text, "CONFLICT (content): Merge conflict in b.md")) << resolved.text;
    EXPECT_EQ(sandbox.read_file(folder + "/a.md"), "mine a\n");

    auto listing = project_conflicts(state, "p1");
    ASSERT_TRUE(listing.ok()) << listing.error;
    ASSERT_EQ(listing.value->size(), 1u);
    const ConflictFile& b = (*listing.value)[0];
    EXPECT_EQ(b.path, "b.md");
    EXPECT_EQ(b.mine.message, "main 2");
    EXPECT_EQ(b.mine.text, "mine b\n");
    // HEAD is the replayed first commit, which no ref reaches yet.
    EXPECT_EQ(b.theirs.label, "incoming");
    // The other side is the replayed copy of the user's own first commit, because that is what
    // HEAD holds at this second stop.
    EXPECT_EQ(b.theirs.message, "main 1");
}

TEST(Conflicts, DeletedSideIsEmptyAndUnnamedHeadFallsBack) {
    GitSandbox sandbox;
    std::string folder =
        make_diverged_repo(sandbox, "repo", {{"a.md", "base\n"}}, {}, {{{"a.md", "theirs\n"}}});
    // With HEAD detached, the next commit belongs to no branch, so the label has no branch name to
    // use and falls back to "HEAD".
    sandbox.git_ok(folder, {"checkout", "-q", "--detach"});
    // An edit without text deletes the file. The index then has no stage 2 for a.md, and the
    // listing shows mine as empty text.
    commit_edits(sandbox, folder, {{"a.md", std::nullopt}}, "delete a");
    ASSERT_FALSE(sandbox.git(folder, {"merge", "-q", "other"}).ok);
    AppState state = state_with(folder);

    auto listing = project_conflicts(state, "p1");
    ASSERT_TRUE(listing.ok()) << listing.error;
    ASSERT_EQ(listing.value->size(), 1u);
    EXPECT_EQ((*listing.value)[0].mine, (ConflictSide{"HEAD", short_hash(sandbox, folder, "HEAD"), "delete a", ""}));
    EXPECT_EQ((*listing.value)[0].theirs.text, "theirs\n");

    // Failing git commands end the call with git's text; what was done stays.
    Outcome no_side = resolve_conflict(state, "p1", "a.md", "mine");
    EXPECT_FALSE(no_side.ok);
    EXPECT_TRUE(contains(no_side.text, "does not have our version")) << no_side.text;
    // The hook refuses the commit, which is the last step, so the checkout and the staging before
    // it have already taken effect.
    sandbox.write_file(folder + "/.git/hooks/pre-commit", "#!/bin/sh\necho hook refuses\nexit 1\n");
    std::filesystem::permissions(folder + "/.git/hooks/pre-commit", std::filesystem::perms::owner_all);
    EXPECT_EQ(resolve_conflict(state, "p1", "a.md", "theirs"), Outcome::failure("hook refuses\n"));
    // The file is staged and no longer unmerged, so the list is empty even though the merge has
    // not been committed.
    EXPECT_EQ(sandbox.git_ok(folder, {"diff", "--cached", "--name-only"}), "a.md\n");
    EXPECT_TRUE(listed_paths(state).empty());
}

// Re-applying uncommitted edits (stash pop, a pull's autostash) puts them at
// stage 3 onto HEAD at stage 2: the edit is mine, HEAD is theirs.
TEST(Conflicts, ReappliedEditIsMineAndHeadIsTheirs) {
    GitSandbox sandbox;
    std::string folder =
        make_diverged_repo(sandbox, "repo", {{"a.md", "base a\n"}, {"b.md", "base b\n"}}, {}, {});
    sandbox.write_file(folder + "/a.md", "my edit a\n");
    sandbox.write_file(folder + "/b.md", "my edit b\n");
    sandbox.git_ok(folder, {"stash", "-q"});
    // Committing different text for both files while the edits are stashed makes the pop conflict
    // on each of them.
    commit_edits(sandbox, folder, {{"a.md", "committed a\n"}, {"b.md", "committed b\n"}}, "committed");
    ASSERT_FALSE(sandbox.git(folder, {"stash", "pop", "-q"}).ok);
    const std::string head = sandbox.git_ok(folder, {"rev-parse", "HEAD"});
    const std::string stash = short_hash(sandbox, folder, "stash@{0}");
    // Git builds the default subject of a stash from the branch and an abbreviated hash, so it is
    // read back instead of written out here.
    const std::string stash_subject = trim_unicode(sandbox.git_ok(folder, {"log", "-1", "--format=%s", "stash@{0}"}));
    AppState state = state_with(folder);

    auto listing = project_conflicts(state, "p1");
    ASSERT_TRUE(listing.ok()) << listing.error;
    ASSERT_EQ(listing.value->size(), 2u);
    EXPECT_EQ((*listing.value)[0].mine, (ConflictSide{"stash", stash, stash_subject, "my edit a\n"}));
    EXPECT_EQ((*listing.value)[0].theirs,
              (ConflictSide{"main", short_hash(sandbox, folder, "HEAD"), "committed", "committed a\n"}));

    // The kept edit comes from stage 3, so git's "ours" option would bring back "committed a"
    // here.
    EXPECT_EQ(resolve_conflict(state, "p1", "a.md", "mine"),
              Outcome::success("Kept that version. Other files still conflict."));
    EXPECT_EQ(sandbox.read_file(folder + "/a.md"), "my edit a\n");
    EXPECT_EQ(resolve_conflict(state, "p1", "b.md", "theirs"), Outcome::success("Resolved. The file is staged."));
    EXPECT_EQ(sandbox.read_file(folder + "/b.md"), "committed b\n");
    // A reapplied stash has no operation to conclude: the last resolution stages the file and must
    // not create a commit.
    EXPECT_EQ(sandbox.git_ok(folder, {"rev-parse", "HEAD"}), head);
    // b.md took the committed text and so equals HEAD again; only a.md is left as a staged change.
    EXPECT_EQ(sandbox.git_ok(folder, {"diff", "--cached", "--name-only"}), "a.md\n");
    EXPECT_EQ(short_hash(sandbox, folder, "stash@{0}"), stash) << "the stash list keeps the edit";
}

// The engine's case: the teammate's push rebases cleanly, the autostash does not.
TEST(Conflicts, PullAutostashConflictKeepsMineAsTheUsersEdit) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string folder = sandbox.clone("acme/docs", "docs");
    sandbox.push_upstream_commit("acme/docs", "README.md", "teammate's line\n");
    sandbox.write_file(folder + "/README.md", "my uncommitted line\n");
    // The exit status is not checked; the single listed conflict below shows that the autostash
    // failed to apply.
    sandbox.git(folder, {"pull", "-q", "--rebase", "--autostash"});
    AppState state = state_with(folder);

    auto listing = project_conflicts(state, "p1");
    ASSERT_TRUE(listing.ok()) << listing.error;
    ASSERT_EQ(listing.value->size(), 1u);
    const ConflictFile& readme = (*listing.value)[0];
    EXPECT_EQ(readme.mine.label, "stash");
    // Git saves an autostash it cannot reapply as the newest stash entry, which is where the
    // commit of this side comes from.
    EXPECT_EQ(readme.mine.commit, short_hash(sandbox, folder, "stash@{0}"));
    EXPECT_EQ(readme.mine.text, "my uncommitted line\n");
    EXPECT_EQ(readme.theirs, (ConflictSide{"main", short_hash(sandbox, folder, "HEAD"), "upstream edit",
                                           "teammate's line\n"}));

    EXPECT_EQ(resolve_conflict(state, "p1", "README.md", "mine"), Outcome::success("Resolved. The file is staged."));
    EXPECT_EQ(sandbox.read_file(folder + "/README.md"), "my uncommitted line\n");
}

// An applied stash that is not the newest entry, and a pick, name their sides
// from what git holds for them.
TEST(Conflicts, OlderStashAndCherryPickSides) {
    GitSandbox sandbox;
    std::string folder = make_diverged_repo(sandbox, "repo", {{"a.md", "base\n"}, {"z.md", "z\n"}}, {},
                                            {{{"a.md", "picked\n"}}});
    sandbox.write_file(folder + "/a.md", "older edit\n");
    // This entry becomes stash@{1} once the second stash is made. The newer one touches only z.md,
    // so it has nothing to do with the conflict.
    sandbox.git_ok(folder, {"stash", "-q"});
    sandbox.write_file(folder + "/z.md", "newer, elsewhere\n");
    sandbox.git_ok(folder, {"stash", "-q"});
    commit_edits(sandbox, folder, {{"a.md", "committed\n"}}, "committed");
    ASSERT_FALSE(sandbox.git(folder, {"stash", "apply", "-q", "stash@{1}"}).ok);
    AppState state = state_with(folder);

    auto listing = project_conflicts(state, "p1");
    ASSERT_TRUE(listing.ok()) << listing.error;
    ASSERT_EQ(listing.value->size(), 1u);
    // The newest stash is not the one applied, and naming it would be wrong, so this side gets a
    // general label with no commit or message.
    EXPECT_EQ((*listing.value)[0].mine, (ConflictSide{"uncommitted changes", "", "", "older edit\n"}));
    EXPECT_EQ((*listing.value)[0].theirs.text, "committed\n");
    EXPECT_EQ(resolve_conflict(state, "p1", "a.md", "mine"), Outcome::success("Resolved. The file is staged."));
    EXPECT_EQ(sandbox.read_file(folder + "/a.md"), "older edit\n");

    // Clears the staged result of the first half, since git refuses a cherry-pick over uncommitted
    // changes to the index.
    sandbox.git_ok(folder, {"reset", "-q", "--hard"});
    ASSERT_FALSE(sandbox.git(folder, {"cherry-pick", "other"}).ok);
    listing = project_conflicts(state, "p1");
    ASSERT_TRUE(listing.ok()) << listing.error;
    ASSERT_EQ(listing.value->size(), 1u);
    // In a cherry-pick the sides are as in a merge: HEAD is mine and the picked commit is theirs,
    // the opposite of the stash case above.
    EXPECT_EQ((*listing.value)[0].mine, (ConflictSide{"main", short_hash(sandbox, folder, "HEAD"), "committed",
                                                      "committed\n"}));
    EXPECT_EQ((*listing.value)[0].theirs,
              (ConflictSide{"other", short_hash(sandbox, folder, "other"), "other 1", "picked\n"}));
    // The file is staged but the pick is not continued, unlike a rebase or a merge.
    EXPECT_EQ(resolve_conflict(state, "p1", "a.md", "mine"), Outcome::success("Resolved. The file is staged."));
    EXPECT_EQ(sandbox.read_file(folder + "/a.md"), "committed\n");
}

// A stale list in the page must not turn "keep this version" into a checkout
// of a file that has no conflict: git would replace its edits silently.
TEST(Conflicts, PathWithoutConflictKeepsUncommittedEdits) {
    GitSandbox sandbox;
    std::string folder = stopped_merge(sandbox, {"a.md", "b.md"});
    AppState state = state_with(folder);
    sandbox.write_file(folder + "/other.md", "my edit\n");

    EXPECT_EQ(resolve_conflict(state, "p1", "other.md", "mine"), Outcome::failure(kNoConflict));
    EXPECT_EQ(sandbox.read_file(folder + "/other.md"), "my edit\n");

    // b.md still conflicts, so the merge stays open and the second request for a.md arrives in the
    // middle of it.
    ASSERT_TRUE(resolve_conflict(state, "p1", "a.md", "mine").ok);
    sandbox.write_file(folder + "/a.md", "fixed by hand\n");
    // Accepting "theirs" now would overwrite the text typed after the resolution.
    EXPECT_EQ(resolve_conflict(state, "p1", "a.md", "theirs"), Outcome::failure(kNoConflict));
    EXPECT_EQ(sandbox.read_file(folder + "/a.md"), "fixed by hand\n");
    EXPECT_EQ(listed_paths(state), std::vector<std::string>{"b.md"});
}

// Pathspec magic and globs in the path name only the file of that name.
TEST(Conflicts, PathIsTakenLiterally) {
    GitSandbox sandbox;
    // "*.md" is a real file name here, and as a pattern it would also match a.md and other.md.
    std::string folder = stopped_merge(sandbox, {"*.md", "a.md"});
    AppState state = state_with(folder);
    sandbox.write_file(folder + "/other.md", "my edit\n");
    std::string conflicted_a = sandbox.read_file(folder + "/a.md");

    // As git pathspecs, each of these would match at least one conflicting file; taken as names,
    // none of them exists.
    for (std::string path : {"*", ":(glob)**", ":/a.md", "*.m?"})
        EXPECT_EQ(resolve_conflict(state, "p1", path, "mine"), Outcome::failure(kNoConflict)) << path;
    EXPECT_EQ(resolve_conflict(state, "p1", "*.md", "mine"),
              Outcome::success("Kept that version. Other files still conflict."));
    EXPECT_EQ(sandbox.read_file(folder + "/*.md"), "mine *.md\n");
    // Still the text with conflict markers: resolving "*.md" did not spread to the other file the
    // pattern matches.
    EXPECT_EQ(sandbox.read_file(folder + "/a.md"), conflicted_a);
    EXPECT_EQ(sandbox.read_file(folder + "/other.md"), "my edit\n");
    EXPECT_EQ(listed_paths(state), std::vector<std::string>{"a.md"});
}

TEST(Conflicts, NothingUnmergedAndGitFailures) {
    GitSandbox sandbox;
    std::string folder = make_diverged_repo(sandbox, "repo", {{"a.md", "base\n"}}, {}, {});
    AppState state = state_with(folder);
    EXPECT_TRUE(listed_paths(state).empty());
    EXPECT_EQ(resolve_conflict(state, "p1", "a.md", "mine"), Outcome::failure(kNoConflict));
    // When the ref does not exist, the given label and text are kept, and commit and message stay
    // empty.
    EXPECT_EQ(describe_conflict_ref(folder, "MERGE_HEAD", "incoming", "x"), (ConflictSide{"incoming", "", "", "x"}));

    // Outside a repository both fail with git's own text.
    AppState elsewhere = state_with(sandbox.path("home"));
    auto listing = project_conflicts(elsewhere, "p1");
    EXPECT_FALSE(listing.ok());
    EXPECT_FALSE(listing.error.empty());
    Outcome resolved = resolve_conflict(elsewhere, "p1", "a.md", "mine");
    EXPECT_FALSE(resolved.ok);
    EXPECT_TRUE(contains(resolved.text, "not a git repository")) << resolved.text;
}
