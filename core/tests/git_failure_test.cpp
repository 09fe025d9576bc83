/*
 * Pins down how text from a failed git run is turned into decisions and into a message. One
 * function sorts a failure into a kind, one words a failed start, two answer yes or no about the
 * network and about a push that is behind, and one shortens the output to a single line. All of
 * them work on plain text, so most tests are tables of output and expected answer, and a new
 * wording of git's is covered by adding a row. Only the failed start needs a sandbox, because its
 * answer depends on whether a folder exists.
 */
#include <gtest/gtest.h>

#include <string>

#include "git/git_failure.h"
#include "git_sandbox.h"

namespace {

// The commit cycle and the pulls read a failure through this one rule; a
// folder whose name holds "conflict" must not turn a missing checkout into a
// conflict to resolve.
TEST(GitFailure, NotARepositoryWinsOverConflictInAnyCase) {
    struct Case {
        std::string text;
        GitFailure expected;
    };
    // Several rows match more than one rule, so they fix the order of the checks.
    // '/home/u/conflict-notes/.git' contains "conflict" but must stay NotARepository, and its
    // capitals show that case is ignored. The ownership row has "not a git repository" inside a
    // folder name and must still be DubiousOwnership. Text that matches nothing, the empty one
    // included, is Other.
    const Case cases[] = {
        {"fatal: not a git repository (or any of the parent directories): .git\n", GitFailure::NotARepository},
        {"fatal: Not A Git Repository: '/home/u/conflict-notes/.git'\n", GitFailure::NotARepository},
        {"CONFLICT (content): Merge conflict in README.md\n", GitFailure::Conflict},
        {"error: could not apply 1a2b3c... conflicting edit\n", GitFailure::Conflict},
        {"fatal: unable to access 'https://github.com/acme/docs.git/': Could not resolve host\n", GitFailure::Other},
        {"", GitFailure::Other},
        // Our own texts name a folder, which may hold any word.
        {"Folder not found: /home/u/conflict-notes. Syncing resumes when it is back.", GitFailure::FolderMissing},
        {"git was not found. Install git and restart Quenby Dade.", GitFailure::GitMissing},
        {"fatal: detected dubious ownership in repository at '/home/u/not a git repository'\n"
         "To add an exception for this directory, call:\n\n\tgit config --global --add safe.directory /x\n",
         GitFailure::DubiousOwnership},
    };
    // The text is printed on a mismatch, since the rows have no names.
    for (const Case& c : cases) EXPECT_EQ(classify_git_failure(c.text), c.expected) << c.text;
}

// The system gives the same "No such file or directory" whether the working folder or the git
// program is missing. The function tells them apart by looking for the folder: if it is gone, the
// folder is named, and if it exists, git must be what is missing.
TEST(GitFailure, AStartThatFailedNamesWhatIsMissing) {
    GitSandbox sandbox;
    const std::string gone = sandbox.path("gone");
    EXPECT_EQ(git_start_failure_text(gone, "No such file or directory"),
              "Folder not found: " + gone + ". Syncing resumes when it is back.");
    EXPECT_EQ(git_start_failure_text(sandbox.root(), "No such file or directory"),
              "git was not found. Install git and restart Quenby Dade.");
    // Without a folder there is nothing to look for, so only git can be missing.
    EXPECT_EQ(git_start_failure_text(std::nullopt, "No such file or directory"),
              "git was not found. Install git and restart Quenby Dade.");
    // Any other system error is passed on unchanged, even though the folder exists.
    EXPECT_EQ(git_start_failure_text(sandbox.root(), "Permission denied"), "Permission denied");
}

// True means that no usable answer came back, from a failed name lookup up to a transfer that
// stalled or timed out. A remote that answered and refused is false, as is a failure on this
// machine such as a missing git.
TEST(GitFailure, UnreachableNetworkIsToldFromARemoteThatSaidNo) {
    // Git's general lines cannot decide this, as they occur on both sides. "Could not read from
    // remote repository." follows a refused connection (true) and a refused key (false); "unable
    // to access" comes with an unresolved host (true) and with a 403 (false). The specific cause
    // has to be matched.
    const std::pair<const char*, bool> cases[] = {
        {"fatal: unable to access 'https://github.com/a/b.git/': Could not resolve host: github.com\n", true},
        {"ssh: Could not resolve hostname github.com: Temporary failure in name resolution\n", true},
        {"fatal: unable to access 'http://127.0.0.1:1/a.git/': Failed to connect to 127.0.0.1 port 1 after 0 ms: "
         "Couldn't connect to server\n", true},
        {"ssh: connect to host github.com port 22: Connection refused\nfatal: Could not read from remote repository.\n",
         true},
        {"ssh: connect to host github.com port 22: Connection timed out\n", true},
        {"ssh: connect to host github.com port 22: Network is unreachable\n", true},
        {"ssh: connect to host github.com port 22: No route to host\n", true},
        {"error: RPC failed; curl 28 Operation too slow. Less than 1000 bytes/sec transferred the last 60 seconds\n",
         true},
        {"git push timed out after 5 minutes and was stopped.", true},
        {"fatal: could not read Username for 'https://github.com': terminal prompts disabled\n", false},
        {"remote: Permission to acme/docs.git denied to someone.\nfatal: unable to access "
         "'https://github.com/acme/docs.git/': The requested URL returned error: 403\n", false},
        {"git@github.com: Permission denied (publickey).\nfatal: Could not read from remote repository.\n", false},
        {"fatal: The current branch main has no upstream branch.\n", false},
        {"git was not found. Install git and restart Quenby Dade.", false},
    };
    for (auto [text, unreachable] : cases) EXPECT_EQ(is_unreachable_network(text), unreachable) << text;
}

// True where the remote's branch has moved on, so that the same push could succeed after a pull. A
// refusal by a hook or a missing upstream would not be cured by pulling.
TEST(GitFailure, APushBehindATeammatesIsToldApart) {
    // "[remote rejected]" alone does not settle it. With "cannot lock ref ... is at 444e but
    // expected 78cf", another push landed while this one was under way, which counts as behind;
    // with "pre-receive hook declined" it does not.
    const std::pair<const char*, bool> cases[] = {
        {" ! [rejected]        main -> main (fetch first)\nerror: failed to push some refs to '/r'\n", true},
        {" ! [rejected]        main -> main (non-fast-forward)\n", true},
        {"remote: error: cannot lock ref 'refs/heads/main': is at 444e but expected 78cf\n ! [remote rejected] main -> "
         "main (failed to update ref)\n", true},
        {" ! [remote rejected] main -> main (pre-receive hook declined)\n", false},
        {"fatal: The current branch main has no upstream branch.\n", false},
    };
    for (auto [text, behind] : cases) EXPECT_EQ(is_push_behind_remote(text), behind) << text;
}

// Lines that carry a verdict (remote:, !, error:, fatal: and our own timeout text) are kept and
// joined with "; ". Progress, hints, "To ..." lines and empty remote: lines are dropped, and runs
// of blanks, tabs or carriage returns shrink to one space or vanish at the ends.
TEST(GitFailure, ReasonLineKeepsWhatGitSaysWentWrong) {
    // Some verdicts run over several lines. "does not match\nthe name of your current branch.  To
    // push" is joined and cut at the end of the sentence, so the advice after it goes. After
    // "would be overwritten by checkout:" the indented names follow as a list, "notes.md, a b.md",
    // and the plain lines "Please move" and "Aborting" are left out. The ownership refusal is the
    // exception that keeps its advice, command included.
    const std::pair<std::string, std::string> cases[] = {
        {"remote: protected branch        \nTo /r/docs.git\n ! [remote rejected] main -> main (pre-receive hook "
         "declined)\nerror: failed to push some refs to '/r/docs.git'\n",
         "remote: protected branch; ! [remote rejected] main -> main (pre-receive hook declined); "
         "error: failed to push some refs to '/r/docs.git'"},
        {"fatal: The current branch topic has no upstream branch.\nTo push the current branch and set the remote as "
         "upstream, use\n\n    git push --set-upstream origin topic\n\n",
         "fatal: The current branch topic has no upstream branch."},
        {"remote: \nremote: error: GH006: Protected branch update failed.\r\nhint: pull first\n",
         "remote: error: GH006: Protected branch update failed."},
        {"fatal: The upstream branch of your current branch does not match\nthe name of your current branch.  To "
         "push to the upstream branch\non the remote, use\n\n    git push origin HEAD:main\n",
         "fatal: The upstream branch of your current branch does not match the name of your current branch."},
        {"rebasing is not allowed here\nfatal: The pre-rebase hook refused to rebase.\n",
         "fatal: The pre-rebase hook refused to rebase."},
        {"error: The following untracked working tree files would be overwritten by checkout:\n\tnotes.md\n\ta b.md\n"
         "Please move or remove them before you switch branches.\nAborting\nerror: could not detach HEAD\n",
         "error: The following untracked working tree files would be overwritten by checkout: notes.md, a b.md; "
         "error: could not detach HEAD"},
        {" ! [rejected]        main -> main (fetch first)\nerror: failed to push some refs to '/r/docs.git'\n",
         "! [rejected] main -> main (fetch first); error: failed to push some refs to '/r/docs.git'"},
        {"Counting objects: 3\ngit push timed out after 5 minutes and was stopped.",
         "git push timed out after 5 minutes and was stopped."},
        // Nothing git-like in it: the whole text, in one line.
        {"Folder not found: /r/docs. Syncing resumes when it is back.",
         "Folder not found: /r/docs. Syncing resumes when it is back."},
        {"first\n\n  second  \n", "first second"},
        // The refusal's own lines name the fix.
        {"fatal: detected dubious ownership in repository at '/r/docs'\nTo add an exception for this directory, "
         "call:\n\n\tgit config --global --add safe.directory /r/docs\n",
         "fatal: detected dubious ownership in repository at '/r/docs' To add an exception for this directory, call: "
         "git config --global --add safe.directory /r/docs"},
    };
    // Compared whole, so separators and spacing count as part of the result.
    for (const auto& [text, reason] : cases) EXPECT_EQ(git_reason_line(text), reason) << text;
}

}  // namespace
