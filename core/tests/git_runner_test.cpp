/*
 * Checks how git is started, fed and read, and the helpers built on that: pulling, reading
 * conflict stages, remote slugs and file digests. Tests of exact arguments and raw bytes run a
 * fake git script found first on PATH, while the others work on real repositories in a sandbox.
 * Both the PATH and the git author belong to the whole process, so the sandbox puts the first back
 * and tests that set an author clear it at their end. Two death tests run in a child process,
 * because they use up its process limit or poison its author lock.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <QDir>
#include <QFile>

#include "base/build_constants.h"
#include "git/git_author.h"
#include "git/git_runner.h"
#include "git_sandbox.h"
#include "process_limit.h"
#include "scoped_env.h"

namespace {
// A stand-in git placed first on PATH: it logs every call, and its fifth
// argument (after the four author options) picks what it does.
const char* kFakeGit = R"(#!/bin/sh
printf '%s\n' "$*" >> "$(dirname "$0")/calls.log"
case "$5" in
  echo-args)
    for a in "$@"; do printf '[%s]' "$a"; done
    printf '\n'
    printf 'to stderr\n' >&2
    [ "$6" = fail ] && exit 1
    exit 0 ;;
  newline) printf '\n' ;;
  stdin-env) cat; printf '[%s]\n' "$QUENBY_INHERITED" ;;
  bytes) printf '\357\273\277a\377\n' ;;
  big)
    head -c 1048576 /dev/zero | tr '\000' o
    head -c 1048576 /dev/zero | tr '\000' e >&2 ;;
  fetch) printf 'fatal: fetch refused\n' >&2; exit 1 ;;
  *) exit 3 ;;
esac
)";

// Create it after the sandbox, and after any setup that needs the real git: from then on each git
// found through PATH is the script, until the sandbox goes. Destroying this object does not undo
// that.
class FakeGit {
public:
    // The folder is put in front of the old PATH instead of replacing it, as the script itself
    // needs cat, head, tr and dirname.
    explicit FakeGit(const GitSandbox& sandbox) : bin_(sandbox.path("fake-git")) {
        sandbox.write_file(bin_ + "/git", kFakeGit);
        QFile::setPermissions(QString::fromStdString(bin_ + "/git"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // GitSandbox restores PATH when it goes.
        setenv("PATH", (bin_ + ":" + std::getenv("PATH")).c_str(), 1);
    }
    // The script logs next to itself, one line per call with the arguments joined by spaces. There
    // is no log to read before the first call.
    std::string calls(const GitSandbox& sandbox) const { return sandbox.read_file(bin_ + "/calls.log"); }

private:
    std::string bin_;
};

std::string placeholder_email() { return kPlaceholderEmail; }
}  // namespace

TEST(GitRunner, StdoutThenStderrUntrimmedWithAuthorOptionsFirst) {
    GitSandbox sandbox;
    FakeGit fake(sandbox);
    set_git_author("", "");
    const std::string options = "[-c][user.name=Quenby Dade][-c][user.email=" + placeholder_email() + "]";

    // The brackets show where each argument ends: "a b" arrives as one, and the empty last one
    // still arrives, as []. The output keeps its final newline, and stderr follows stdout.
    EXPECT_EQ(run_git(sandbox.root(), {"echo-args", "a b", ""}),
              Outcome::success(options + "[echo-args][a b][]\nto stderr\n"));
    // A failed run carries the same text as a successful one; only the outcome differs.
    EXPECT_EQ(run_git(sandbox.root(), {"echo-args", "fail"}),
              Outcome::failure(options + "[echo-args][fail]\nto stderr\n"));

    // Name and email fall back separately, so setting one leaves the placeholder for the other.
    set_git_author("Ada Lovelace", "");
    EXPECT_EQ(run_git(sandbox.root(), {"echo-args"}).text,
              "[-c][user.name=Ada Lovelace][-c][user.email=" + placeholder_email() + "][echo-args]\nto stderr\n");
    set_git_author("", "ada@example.com");
    EXPECT_EQ(run_git(sandbox.root(), {"echo-args"}).text,
              "[-c][user.name=Quenby Dade][-c][user.email=ada@example.com][echo-args]\nto stderr\n");
    set_git_author("", "");
}

TEST(GitRunner, OutputIsLossyUtf8KeepingAByteOrderMark) {
    GitSandbox sandbox;
    FakeGit fake(sandbox);
    // The byte 0377 is never valid in UTF-8 and becomes U+FFFD, which is EF BF BD, while the byte
    // order mark stays. The literal is split before the "a" because that is a hex digit and would
    // be read as part of the \xBF escape.
    EXPECT_EQ(run_git(sandbox.root(), {"bytes"}), Outcome::success("\xEF\xBB\xBF" "a\xEF\xBF\xBD\n"));
}

// A child that reads its input must see the end at once, not wait on a pipe we hold open.
TEST(GitRunner, ChildSeesEndOfInputAndOurEnvironment) {
    GitSandbox sandbox;
    FakeGit fake(sandbox);
    ScopedEnv inherited("QUENBY_INHERITED", "from the parent");
    // The script's cat copies its input first. Nothing comes before the bracket, so the input was
    // empty, and the run ended at all only because cat saw the end of it.
    EXPECT_EQ(run_git(sandbox.root(), {"stdin-env"}), Outcome::success("[from the parent]\n"));
}

// One MiB on each stream is more than a pipe usually holds. A reader that emptied stdout to its
// end before touching stderr would hang: the child would block on stderr and never close stdout.
TEST(GitRunner, ChildFillingBothPipesIsReadToTheEnd) {
    GitSandbox sandbox;
    FakeGit fake(sandbox);
    Outcome run = run_git(sandbox.root(), {"big"});
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.text, std::string(1 << 20, 'o') + std::string(1 << 20, 'e'));
}

TEST(GitRunner, FailedStartNamesWhatIsMissing) {
    GitSandbox sandbox;
    sandbox.write_file(sandbox.path("plain-file"), "x");
    // A plain file cannot be a working folder either, and gets the same text as a path that does
    // not exist.
    for (const char* gone : {"missing", "plain-file"})
        EXPECT_EQ(run_git(sandbox.path(gone), {"status"}),
                  Outcome::failure("Folder not found: " + sandbox.path(gone) + ". Syncing resumes when it is back."));
    // An empty folder must not fall back to our own working folder.
    EXPECT_EQ(run_git("", {"status"}), Outcome::failure(std::strerror(ENOENT)));

    // Here PATH is replaced, not extended, so that no git can be found while the folder itself
    // exists.
    QDir().mkpath(QString::fromStdString(sandbox.path("empty-bin")));
    setenv("PATH", sandbox.path("empty-bin").c_str(), 1);
    EXPECT_EQ(run_git(sandbox.root(), {"--version"}),
              Outcome::failure("git was not found. Install git and restart Quenby Dade."));
}

// The system refusing a fork is a failed start like any other: its text alone.
TEST(GitRunnerDeathTest, RefusedForkGivesTheSystemsText) {
    if (!can_forbid_new_processes()) GTEST_SKIP() << "the number of processes cannot be limited here";
    // This style starts the test program afresh for the child instead of going on in a fork of a
    // process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 2 marks a limit that could not be set, so it cannot pass for the expected 0. The
    // outcome goes to stderr because that is the stream EXPECT_EXIT compares.
    auto run_refused = [] {
        if (!forbid_new_processes()) _exit(2);
        Outcome run = run_git("/", {"--version"});
        std::fprintf(stderr, "%s: %s\n", run.ok ? "success" : "failure", run.text.c_str());
        std::fflush(stderr);
        _exit(0);  // no exit handlers: a leak check would need a thread of its own
    };
    // EAGAIN is what fork reports when the process limit is reached. The pattern is anchored at
    // both ends, so nothing may be added to the system's text.
    EXPECT_EXIT(run_refused(), testing::ExitedWithCode(0), "^failure: " + std::string(std::strerror(EAGAIN)) + "\n$");
}

TEST(GitRunner, RealCommitCarriesTheFallbackAuthor) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    // Returns "author|committer" of the new commit, since git records the two separately and both
    // must carry the configured identity. The file name doubles as the commit message.
    auto commit_as = [&](const std::string& name, const std::string& email, const std::string& file) {
        set_git_author(name, email);
        sandbox.write_file(work + "/" + file, "x\n");
        EXPECT_TRUE(run_git(work, {"add", "--", file}).ok);
        EXPECT_TRUE(run_git(work, {"commit", "-q", "-m", file}).ok);
        return run_git(work, {"log", "-1", "--format=%an <%ae>|%cn <%ce>"}).text;
    };
    const std::string fallback = "Quenby Dade <" + placeholder_email() + ">";
    EXPECT_EQ(commit_as("", "", "a.md"), fallback + "|" + fallback + "\n");
    // Blanks around the name are trimmed, and the email still falls back on its own.
    EXPECT_EQ(commit_as("  Ada  ", "", "b.md"),
              "Ada <" + placeholder_email() + ">|Ada <" + placeholder_email() + ">\n");
    set_git_author("", "");
}

// "mine" has no commits of its own, so the pull only moves it forward and its new HEAD is exactly
// the commit that was pushed. The 40 characters are a SHA-1 id with no newline after it.
TEST(GitPullRebase, AnswersTheNewHeadWithoutNewline) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string mine = sandbox.clone("acme/docs", "mine");
    std::string theirs = sandbox.clone("acme/docs", "theirs");
    std::string pushed = sandbox.commit_file(theirs, "notes.md", "hello\n");
    sandbox.git_ok(theirs, {"push", "-q"});

    Outcome pulled = git_pull_rebase(mine);
    ASSERT_TRUE(pulled.ok) << pulled.text;
    EXPECT_EQ(pulled.text, pushed);
    EXPECT_EQ(pulled.text.size(), 40u);
}

// The script refuses fetch, and its log then shows how far the pull got. A rebase after a failed
// fetch would work against outdated remote refs.
TEST(GitPullRebase, FailedFetchIsPassedOnWithoutRebaseOrHeadProbe) {
    GitSandbox sandbox;
    FakeGit fake(sandbox);
    EXPECT_EQ(git_pull_rebase(sandbox.root()), Outcome::failure("fatal: fetch refused\n"));
    std::string calls = fake.calls(sandbox);
    EXPECT_NE(calls.find("fetch"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("rebase"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("rev-parse HEAD"), std::string::npos) << calls;
}

TEST(GitOutputTrimmed, TrimmedValueOrNothing) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    EXPECT_EQ(git_output_trimmed(work, {"rev-parse", "--abbrev-ref", "HEAD"}), "main");
    // A failed command gives nothing; git's error text must not be taken for a value.
    EXPECT_EQ(git_output_trimmed(work, {"rev-parse", "no-such-ref"}), std::nullopt);

    // Made only now, because the clone and the checks above need the real git.
    FakeGit fake(sandbox);
    // The command succeeds but prints only a newline. Trimmed, nothing is left, and that counts as
    // no value, not as an empty string.
    EXPECT_EQ(git_output_trimmed(work, {"newline"}), std::nullopt);
}

TEST(GitShowStage, ConflictStagesKeepTheirFinalNewline) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    sandbox.git_ok(work, {"checkout", "-q", "-b", "side"});
    sandbox.commit_file(work, "README.md", "theirs\n");
    sandbox.git_ok(work, {"checkout", "-q", "main"});
    sandbox.commit_file(work, "README.md", "ours\n");
    EXPECT_FALSE(sandbox.git(work, {"merge", "-q", "side"}).ok);

    // In a merge, stage 2 is the branch checked out, here main, and stage 3 the one merged in. In
    // a rebase the two swap meaning, because the user's commits are the ones being replayed.
    EXPECT_EQ(git_show_stage(work, 2, "README.md"), "ours\n");
    EXPECT_EQ(git_show_stage(work, 3, "README.md"), "theirs\n");
    // A path without that stage gives an empty string, which a caller cannot tell from an empty
    // file.
    EXPECT_EQ(git_show_stage(work, 2, "missing.md"), "");
}

// The text after "github.com/" or "github.com:" is taken, then blanks, slashes and .git endings
// are stripped until none is left: "  Acme/Docs.git/ \n" ends as "acme/docs". The host is matched
// with case, so "GitHub.com" is not recognised and the whole address is kept in lower case. Only
// ASCII letters are lowered; the "Ü" stays.
TEST(GithubSlug, EveryRemoteFormGivesTheLowerCaseSlug) {
    struct Case {
        const char* remote;
        const char* slug;
    };
    const Case cases[] = {
        {"Acme/Docs", "acme/docs"},
        {"  Acme/Docs.git/ \n", "acme/docs"},
        {"acme/docs.git.git", "acme/docs"},
        {"acme/docs.git/", "acme/docs"},
        {"https://github.com/Acme/Docs", "acme/docs"},
        {"https://github.com/Acme/Docs.git", "acme/docs"},
        {"git@github.com:Acme/Docs.git", "acme/docs"},
        {"ssh://git@github.com/Acme/Docs.git", "acme/docs"},
        {"https://www.github.com/acme/docs", "acme/docs"},
        {"http://user@github.com/acme/docs/", "acme/docs"},
        {"https://github.com/acme/docs/tree/main", "acme/docs/tree/main"},
        {"https://github.com/acme/github.com/x", "acme"},  // up to the next marker
        {"https://GitHub.com/Acme/Docs", "https://github.com/acme/docs"},
        {"git@GITHUB.COM:Acme/Docs", "git@github.com:acme/docs"},
        {"Docs", "docs"},
        {"//acme/docs//", "acme/docs"},
        {"Ünïcode/Repo", "Ünïcode/repo"},
        {"", ""},
        {" / ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(github_slug_from_remote(c.remote), c.slug) << "remote: " << c.remote;
}

// An empty file has a digest like any other, while a folder or a missing path gives nothing. That
// keeps "empty" and "unreadable" apart.
TEST(FileSha256, DigestOfBytesOrNothing) {
    GitSandbox sandbox;
    sandbox.write_file(sandbox.path("empty"), "");
    sandbox.write_file(sandbox.path("abc"), "abc");
    EXPECT_EQ(file_sha256_hex(sandbox.path("empty")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(file_sha256_hex(sandbox.path("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(file_sha256_hex(sandbox.root()), std::nullopt);
    EXPECT_EQ(file_sha256_hex(sandbox.path("missing")), std::nullopt);
}

TEST(GitRunner, RunsFromSeveralThreadsAtOnce) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    const std::string head = sandbox.git_ok(work, {"rev-parse", "HEAD"});
    constexpr int kThreads = 8, kRuns = 5;
    // Sized before the threads start, so each thread appends only to its own inner vector and no
    // lock is needed. The results are compared after all have joined.
    std::vector<std::vector<Outcome>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRuns; ++i) seen[t].push_back(run_git(work, {"rev-parse", "HEAD"}));
        });
    for (auto& thread : threads) thread.join();
    for (const auto& runs : seen)
        for (const Outcome& run : runs) EXPECT_EQ(run, Outcome::success(head));
}

// Setting the author must survive a poisoned lock, but running git must not: it ends the process
// instead of going on with an author that may be half written.
TEST(GitRunnerDeathTest, PoisonedAuthorLockEndsTheRunButNotTheSetter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto poison_then_run = [&] {
        try {
            // The guard is destroyed while the exception unwinds, and that is what poisons the
            // lock.
            auto held = git_author().lock();
            throw std::runtime_error("dies holding the lock");
        } catch (const std::runtime_error&) {
        }
        set_git_author("Ada", "ada@example.com");
        std::fprintf(stderr, "setter returned\n");
        run_git("/", {"--version"});
        std::fprintf(stderr, "git ran\n");
    };
    // The expected text ends with "author", printed as the process dies. If git had run after all,
    // "git ran" would follow and the anchored pattern would fail.
    EXPECT_EXIT(poison_then_run(), [](int status) { return status != 0; }, "^setter returned\nauthor\n$");
}

// The length 13 is needed because the names contain NULs: "a b.md" and its NUL make 7, "-x.md" and
// its NUL make 6. Without it the string would end at the first NUL and only one name would reach
// git.
TEST(GitRunner, InputReachesGitsStandardInput) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    sandbox.write_file(work + "/a b.md", "a\n");
    sandbox.write_file(work + "/-x.md", "x\n");
    sandbox.write_file(work + "/left.md", "left\n");
    // NUL-separated names, one of them looking like an option.
    Outcome add = run_git_with_input(work, {"add", "--pathspec-from-file=-", "--pathspec-file-nul"},
                                     std::string("a b.md\0-x.md\0", 13));
    EXPECT_TRUE(add.ok) << add.text;
    // left.md was not named and must stay unstaged. "-x.md" comes first because git lists by byte
    // value, where "-" is below "a".
    EXPECT_EQ(sandbox.git_ok(work, {"diff", "--cached", "--name-only"}), "-x.md\na b.md\n");
}
