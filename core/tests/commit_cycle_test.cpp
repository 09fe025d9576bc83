/*
 * Apart from one table test of the path filter, the tests run the commit cycle against git
 * repositories in a sandbox and check what it leaves: commit, remote, index, project status,
 * events and notifications. The fixture builds a remote and a linked clone; a test edits files and
 * passes their paths as a batch, which the cycle evaluates, stages, commits and pushes. State, app
 * and self_writes last for one test, so a later run in it sees what an earlier one remembered.
 * Environment variables swap git, Node or the script, so the scope of those helpers decides which
 * runs they affect.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "child_processes.h"
#include "sync/batch_staging.h"
#include "sync/commit_cycle.h"
#include "fake_cli_script.h"
#include "git/git_runner.h"
#include "git_sandbox.h"
#include "recording_app_handle.h"
#include "run_as_unprivileged.h"
#include "scoped_env.h"
#include "scoped_limits.h"
#include "stub_http_server.h"
#include "base/text_util.h"

namespace {
using Event = RecordingAppHandle::Event;

// The result is relative to the folder, uses forward slashes and drops empty and "." segments, so
// "/r/dade//guide/./a.md" under "/r/dade/" gives "guide/a.md". The extension counts in lower case
// only, and the folder must match by whole segments and by case, which is why "C:\dade2\a.md" does
// not lie under "C:\dade". The result is text, so a byte that is not valid UTF-8 comes back as
// U+FFFD.
TEST(RelativeMarkdownPath, KeepsOnlyMarkdownUnderTheFolder) {
    struct Case {
        std::string path, folder;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/r/dade/guide/a.md", "/r/dade", "guide/a.md"},
        {"C:\\dade\\guide\\a.md", "C:\\dade", "guide/a.md"},
        {"/r/dade//guide/./a.md", "/r/dade/", "guide/a.md"},
        {"/r/dade/notes.MD", "/r/dade", std::nullopt},
        {"/r/dade/a.md.txt", "/r/dade", std::nullopt},
        {"C:\\dade2\\a.md", "C:\\dade", std::nullopt},
        {"/r/Dade/a.md", "/r/dade", std::nullopt},
        {"/r/dade", "/r/dade", std::nullopt},
        {"/r/dade/\xff.md", "/r/dade", "\xEF\xBF\xBD.md"},
    };
    for (const auto& c : cases) EXPECT_EQ(relative_markdown_path(c.path, c.folder), c.expected) << c.path;
}

// Gives a test its own remote, a clone of it and an empty cycle state. The history file is seeded
// with content a test can recognise, because the cycle is expected to put that file back after the
// script has rewritten it. The seed commit is pushed, so both heads agree before a test starts and
// a later comparison speaks of the cycle alone.
class CommitCycle : public ::testing::Test {
protected:
    CommitCycle() {
        sandbox.make_remote("acme/docs");
        folder = sandbox.clone("acme/docs", "work");
        // A linked folder carries the script's files in its history.
        sandbox.write_file(folder + "/.quenby/_var_snapshot.json", "{}");
        sandbox.write_file(folder + "/.quenby/_history.json", "{\"committed\":true}");
        sandbox.git_ok(folder, {"add", "--", ".quenby"});
        sandbox.git_ok(folder, {"commit", "-q", "-m", "seed snapshot"});
        sandbox.git_ok(folder, {"push", "-q"});
        // These values come back in the expectations: "p1" is the status key and the payload of
        // the history event, "Docs" leads several notifications, and "cloud-1" is the
        // cloudProjectId sent when triggers fire.
        project = Project{"p1", "Docs", folder, "acme/docs", false, "cloud-1"};
    }

    // Turns names relative to the clone into the absolute paths the cycle takes, in the given
    // order and without checking that they exist. It builds on folder, not project.folder, so a
    // test that points the project elsewhere has to call run_commit_cycle itself.
    void run(const std::vector<std::string>& relative_batch) {
        std::vector<std::string> batch;
        for (const auto& r : relative_batch) batch.push_back(folder + "/" + r);
        run_commit_cycle(state, app, project, batch, self_writes);
    }

    // The copy is made while the temporary lock is still held, so the caller compares a value of
    // its own and not the shared entry.
    ProjectStatus status() { return (*state.statuses.lock())[project.id]; }
    // Asks the remote itself and not a remote-tracking branch, so it works without an upstream and
    // also sees commits pushed from another clone. The output is the hash, a tab and the ref name,
    // of which the first 40 characters are the SHA-1 hash.
    std::string remote_head() { return trim_unicode(sandbox.git_ok(folder, {"ls-remote", "origin", "main"})).substr(0, 40); }
    std::string local_head() { return trim_unicode(sandbox.git_ok(folder, {"rev-parse", "HEAD"})); }
    // Empty only when HEAD, index and work tree agree and no untracked file is left that git does
    // not ignore. An empty result therefore also shows that the script left nothing behind.
    std::string porcelain() { return sandbox.git_ok(folder, {"status", "--porcelain"}); }

    // The order of these members matters: state is initialised from sandbox and channel, so both
    // have to be declared before it.
    GitSandbox sandbox;
    std::string folder;
    Project project;
    std::pair<SyncSender, SyncReceiver> channel = make_channel<SyncMsg>();
    AppState state{sandbox.path("config.json"), Config{}, channel.first};
    RecordingAppHandle app;
    SelfWrites self_writes;
};

// Neither name ends in ".md" ("README.md.bak" ends in ".bak"), so there is nothing to evaluate.
// The fake script is installed only to prove that it is not called. The detail still says
// "knowledge-base only", the same words as for an evaluation in which no trigger fired.
TEST_F(CommitCycle, BatchWithoutMarkdownCommitsAndPushesWithoutTheScript) {
    FakeCliScript script(sandbox.root());
    sandbox.write_file(folder + "/data/table.csv", "a,b\n");
    sandbox.write_file(folder + "/README.md.bak", "old\n");
    run({"data/table.csv", "README.md.bak"});

    EXPECT_TRUE(script.calls().empty());
    EXPECT_EQ(status().state, ProjectState::Synced);
    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    // The order is part of the contract: syncing first, then the final status, and the history
    // event last, sent only when a commit was made.
    EXPECT_EQ(app.event_names(), (std::vector<std::string>{"status", "status", "history"}));
    EXPECT_EQ(app.events()[0].payload, "syncing");
    EXPECT_EQ(app.events()[1].payload, "synced");
    EXPECT_EQ(app.events()[2].payload, "p1");
    EXPECT_TRUE(app.notifications().empty());
    EXPECT_EQ(remote_head(), local_head());
    EXPECT_EQ(trim_unicode(sandbox.git_ok(folder, {"log", "-1", "--format=%s"})), "quenby: sync local edits");
    EXPECT_EQ(porcelain(), "");
}

// Follows a fired trigger from the script's output to the status, the notification and the event.
// The elements of "fired" are counted whatever their type, so the object and the bare 7 make "2
// trigger(s)". notes.MD is committed like other files but is missing from the list given to the
// script, because its extension is in capitals.
TEST_F(CommitCycle, FiredTriggersAreReportedAndRelayed) {
    FakeCliScript::Behaviour fires;
    fires.stdout_text = R"({"fired":[{"trigger":"t1","vars":{"z":1,"a":2}},7]})";
    FakeCliScript script(sandbox.root(), fires);
    sandbox.write_file(folder + "/guide/a.md", "# A\n");
    sandbox.write_file(folder + "/b.md", "# B\n");
    sandbox.write_file(folder + "/notes.MD", "# not markdown here\n");
    run({"guide/a.md", "notes.MD", "b.md"});

    ASSERT_EQ(script.calls().size(), 1u);
    // The markdown paths travel as one comma-joined argument, relative to the folder and in batch
    // order, which is why guide/a.md stands before b.md here although git lists them the other way
    // round further down.
    EXPECT_EQ(script.calls()[0], (std::vector<std::string>{"evaluate-project", "--root", folder, "--paths",
                                                            "guide/a.md,b.md", "--commit", ""}));
    EXPECT_EQ(status().state, ProjectState::Synced);
    EXPECT_EQ(status().detail, "Pushed; 2 trigger(s)");
    EXPECT_EQ(app.notifications(), std::vector<std::string>{"Docs matched 2 trigger(s) \u2014 signing cloud invoke"});
    EXPECT_EQ(app.notification_titles(), std::vector<std::string>{"Quenby Dade"});

    std::vector<Event> events = app.events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].name, "triggers_fired");
    // dump() writes the parsed payload with sorted keys, so "a" precedes "z" here although the
    // script printed "z" first. The raw spelling is checked by a separate test through
    // payload_text. The commit field has to be the hash of the new commit, so the event can only
    // be built after committing.
    EXPECT_EQ(events[2].payload.dump(),
              R"({"cloudProjectId":"cloud-1","commit":")" + local_head() + R"(","fired":)"
                  R"([{"trigger":"t1","vars":{"a":2,"z":1}},7],"folder":")" + folder + R"(","localProjectId":"p1"})");
    EXPECT_EQ(events[3].name, "history");
    EXPECT_EQ(remote_head(), local_head());

    // The history file went back to its committed state; the snapshot went in with the edits.
    EXPECT_EQ(sandbox.read_file(folder + "/.quenby/_history.json"), "{\"committed\":true}");
    std::string files = sandbox.git_ok(folder, {"show", "--name-only", "--format=", "HEAD"});
    EXPECT_EQ(files, ".quenby/_var_snapshot.json\nb.md\nguide/a.md\nnotes.MD\n");
    EXPECT_EQ(porcelain(), "");
    // The script's writes are expected back as change events.
    for (const char* relative : {".quenby/_history.json", ".quenby/_var_snapshot.json"}) {
        // The key is checked first because the subscript below would insert an empty digest for a
        // missing one. Keys are full paths, the form in which the batch names files too.
        ASSERT_TRUE(self_writes.count(folder + "/" + relative)) << relative;
    }
    // The digest must belong to the bytes now on disk: with any other value, a change event for
    // the script's own write could not be matched to it.
    EXPECT_EQ(self_writes[folder + "/.quenby/_var_snapshot.json"],
              file_sha256_hex(folder + "/.quenby/_var_snapshot.json").value());
}

// An answer that parses but holds no usable "fired" array is not an error: a number in its place,
// a missing key, an array at the top level and an empty list all end as if nothing had fired. The
// last case also shows that whitespace around the JSON value is accepted.
TEST_F(CommitCycle, OutputWithoutAFiredArrayIsKnowledgeBaseOnly) {
    for (const char* output : {R"({"fired":3})", R"({"other":[1]})", R"([{"fired":[1]}])", " \t{\"fired\":[]}\r\n"}) {
        SCOPED_TRACE(output);
        FakeCliScript::Behaviour behaviour;
        behaviour.stdout_text = output;
        FakeCliScript script(sandbox.root(), behaviour);
        app.clear();
        // The output doubles as the page's content, so the file differs in each round. With the
        // same content twice, the second round would end in "Nothing to commit".
        sandbox.write_file(folder + "/a.md", output);
        run({"a.md"});
        EXPECT_EQ(status().state, ProjectState::Synced);
        EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
        EXPECT_EQ(app.event_names(), (std::vector<std::string>{"status", "status", "history"}));
        EXPECT_TRUE(app.notifications().empty());
    }
}

// A failed evaluation must not hold the user's edits back: the push goes through, and the state
// turns Invalid only to show the evaluation error. The reader is strict, so a log line before the
// JSON, a byte-order mark, a second value or no output at all counts as a failure even with exit
// code 0. When the script itself fails, the error is its standard output followed by its standard
// error, here "partial\nboom\n".
TEST_F(CommitCycle, FailedEvaluationStillCommitsAndPushesThenEndsInvalid) {
    struct Case {
        const char* name;
        FakeCliScript::Behaviour behaviour;
        const char* error_start;  // the start of the evaluation error; nullptr: any reader error
    };
    const Case cases[] = {
        {"log line first", {"evaluating 1 file\n{\"fired\":[1]}\n", 0, "", true}, nullptr},
        {"byte-order mark", {"\xEF\xBB\xBF{\"fired\":[]}", 0, "", true}, nullptr},
        {"two values", {"{} {}", 0, "", true}, nullptr},
        {"nothing printed", {"", 0, "", true}, nullptr},
        {"script failed", {"partial\n", 3, "boom\n", false}, "partial\nboom\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCliScript script(sandbox.root(), c.behaviour);
        app.clear();
        // self_writes is handed to the cycle by reference and nothing else empties it between
        // rounds, so digests left from an earlier round would spoil the check at the end.
        self_writes.clear();
        sandbox.write_file(folder + "/a.md", c.name);
        run({"a.md"});

        EXPECT_EQ(remote_head(), local_head());
        EXPECT_EQ(status().state, ProjectState::Invalid);
        ASSERT_TRUE(status().detail.starts_with("Pushed; ")) << status().detail;
        // "Pushed; " is 8 characters long, so the rest is the bare evaluation error, which the
        // notification must repeat word for word.
        std::string error = status().detail.substr(8);
        EXPECT_FALSE(error.empty());
        if (c.error_start) {
            EXPECT_EQ(error, c.error_start);
        }
        EXPECT_EQ(app.notifications(), std::vector<std::string>{"Trigger evaluate failed: " + error});
        EXPECT_EQ(app.event_names(), (std::vector<std::string>{"status", "status", "history"}));
        EXPECT_TRUE(self_writes.empty()) << "digests are taken only after a readable answer";
    }
}

// README.md is committed and unchanged, so the outcome of the script is dropped. Two fired
// triggers are not relayed, and a failure with exit code 1 is neither shown nor notified. Without
// a new commit there is no history event, only the two status events.
TEST_F(CommitCycle, UnchangedContentIsNothingToCommitWhateverTheScriptSaid) {
    for (FakeCliScript::Behaviour behaviour : {FakeCliScript::Behaviour{"{\"fired\":[1,2]}", 0, "", false},
                                               FakeCliScript::Behaviour{"", 1, "no", false}}) {
        FakeCliScript script(sandbox.root(), behaviour);
        app.clear();
        std::string before = local_head();
        run({"README.md"});
        EXPECT_EQ(status().state, ProjectState::Synced);
        EXPECT_EQ(status().detail, "Nothing to commit");
        EXPECT_EQ(app.event_names(), (std::vector<std::string>{"status", "status"}));
        EXPECT_TRUE(app.notifications().empty());
        EXPECT_EQ(local_head(), before);
    }
}

// A missing upstream makes the push fail after the commit was made, so the state is Pending and
// not Invalid. The detail is built from three parts: the fixed lead, git's reason and the
// evaluation summary. Of git's longer message only the fatal line is kept, without the advice on
// how to set an upstream.
TEST_F(CommitCycle, NoUpstreamKeepsTheCommitLocal) {
    sandbox.git_ok(folder, {"branch", "--unset-upstream"});
    std::string remote_before = remote_head();
    sandbox.write_file(folder + "/data.txt", "x\n");
    run({"data.txt"});
    EXPECT_EQ(status().state, ProjectState::Pending);
    EXPECT_EQ(status().detail,
              "Committed (push skipped): fatal: The current branch main has no upstream branch.; knowledge-base only");
    EXPECT_EQ(app.notifications(), std::vector<std::string>{"Docs: GitHub refused the push: fatal: The current branch "
                                                            "main has no upstream branch."});
    EXPECT_EQ(app.event_names().back(), "history");
    // The two checks belong together: the local branch has moved on while the remote stands where
    // it was, so the edit waits in a commit and is not lost.
    EXPECT_NE(local_head(), remote_before);
    EXPECT_EQ(remote_head(), remote_before);
}

// A plain directory ends the cycle before anything is committed, hence no history event. The cycle
// is called directly because run() would prefix the fixture's clone and not this folder.
TEST_F(CommitCycle, FolderThatIsNotAWorkTree) {
    project.folder = sandbox.path("plain");
    QDir().mkpath(QString::fromStdString(project.folder));
    sandbox.write_file(project.folder + "/a.txt", "x");
    run_commit_cycle(state, app, project, {project.folder + "/a.txt"}, self_writes);
    EXPECT_EQ(status().state, ProjectState::Invalid);
    EXPECT_EQ(status().detail, "Folder is not a git repository");
    EXPECT_EQ(app.notifications(), std::vector<std::string>{"Docs: Folder is not a git repository"});
    EXPECT_EQ(app.event_names(), (std::vector<std::string>{"status", "status"}));
}

// Three situations in one clone: a commit refused by a hook, an unchanged batch and a broken
// index. Each part relies on the cleanup before it, so their order matters.
TEST_F(CommitCycle, GitFailuresTakeTheErrorPathWithGitsTextUnchanged) {
    // A hook refuses the commit: its word, in capitals, still makes a conflict.
    sandbox.write_file(folder + "/.git/hooks/pre-commit", "#!/bin/sh\necho 'CONFLICT with the style guide'\nexit 1\n");
    std::filesystem::permissions(folder + "/.git/hooks/pre-commit", std::filesystem::perms::owner_all);
    sandbox.write_file(folder + "/a.txt", "x\n");
    run({"a.txt"});
    EXPECT_EQ(status().state, ProjectState::Conflict) << "the word in capitals still counts";
    // The trailing newline of the hook's output is kept, in the detail as well as in the
    // notification. Push reasons are treated differently: those are folded into one line.
    EXPECT_EQ(status().detail, "CONFLICT with the style guide\n");
    EXPECT_EQ(app.notifications(), std::vector<std::string>{"Docs: CONFLICT with the style guide\n"});
    EXPECT_EQ(app.event_names().back(), "status");
    std::filesystem::remove(folder + "/.git/hooks/pre-commit");
    // Undoes whatever the refused commit left staged before the file is removed. Otherwise a.txt
    // would stay in the index and take part in the runs below.
    sandbox.git_ok(folder, {"reset", "-q"});
    std::filesystem::remove(folder + "/a.txt");

    // Staging added nothing while other changes lie outside the batch (an
    // editor's probe fell due before the real save): the index decides.
    app.clear();
    std::string before = local_head();
    run({"README.md"});
    EXPECT_EQ(status().state, ProjectState::Synced);
    EXPECT_EQ(status().detail, "Nothing to commit");
    EXPECT_TRUE(app.notifications().empty());
    EXPECT_EQ(app.event_names(), (std::vector<std::string>{"status", "status"}));
    EXPECT_EQ(local_head(), before);

    // An unreadable index: the script folder's staging fails quietly, the index query does not.
    app.clear();
    // Git checks the signature at the start of the index file, so this text makes its index
    // commands fail while the folder still counts as a repository. That gets the cycle past the
    // work tree check and lets it fail later, with a message that names the index.
    sandbox.write_file(folder + "/.git/index", "not an index");
    run_commit_cycle(state, app, project, {folder}, self_writes);
    EXPECT_EQ(status().state, ProjectState::Invalid);
    EXPECT_TRUE(contains(status().detail, "index")) << status().detail;
    EXPECT_EQ(app.notifications(), std::vector<std::string>{"Docs: " + status().detail});
    EXPECT_EQ(app.event_names(), (std::vector<std::string>{"status", "status"}));
}

// Both clones change README.md from the same parent, so the rebase stops with an unmerged entry in
// the index. Git refuses to commit while such an entry exists, even though new.txt has nothing to
// do with it. The state must therefore say Conflict, which tells the user more than a general
// failure.
TEST_F(CommitCycle, UnresolvedConflictEndsInConflict) {
    // A rebase stopped on README.md; an edit elsewhere cannot be committed.
    GitSandbox& s = sandbox;
    std::string other = s.clone("acme/docs", "other");
    s.commit_file(other, "README.md", "theirs\n");
    s.git_ok(other, {"push", "-q"});
    s.commit_file(folder, "README.md", "mine\n");
    EXPECT_FALSE(s.git(folder, {"pull", "--rebase"}).ok);
    s.write_file(folder + "/new.txt", "x\n");
    run({"new.txt"});
    EXPECT_EQ(status().state, ProjectState::Conflict);
    EXPECT_EQ(app.notifications(), std::vector<std::string>{"Docs: " + status().detail});
}

// A batch may name the project folder itself. Staging that path as it stands would take in the
// whole work tree, so it must count for nothing, and only a.txt, which is named on its own, is
// committed.
TEST_F(CommitCycle, ChangeReportedOnTheFolderItselfStagesNothingExtra) {
    sandbox.write_file(folder + "/a.txt", "x\n");
    sandbox.write_file(folder + "/untouched.txt", "y\n");
    run_commit_cycle(state, app, project, {folder, folder + "/a.txt"}, self_writes);
    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    EXPECT_EQ(porcelain(), "?? untouched.txt\n");
}
}  // namespace

namespace {
// Left to its defaults, git reads "*.txt" as a pattern that also matches notes.txt, and a leading
// ":!" as an exclusion. Both files are tracked and edited here, so a pattern match would show up
// at once as notes.txt in the commit.
TEST_F(CommitCycle, FileNamesAreStagedAsNamesNotPatterns) {
    // A name that reads as a pattern ("*") or an exclusion (":!") must stage
    // that one file, not the user's unfinished work beside it.
    sandbox.commit_file(folder, "*.txt", "star\n");
    sandbox.commit_file(folder, "notes.txt", "draft\n");
    sandbox.write_file(folder + "/*.txt", "star, edited\n");
    sandbox.write_file(folder + "/notes.txt", "draft, unfinished\n");
    sandbox.write_file(folder + "/:!new.csv", "a\n");
    // On Linux "\\" is part of a name, not a separator git would understand.
    sandbox.write_file(folder + "/back\\slash.csv", "b\n");
    run({"*.txt", ":!new.csv", "back\\slash.csv"});
    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    // The names are separated by NUL bytes, so the expected string needs an explicit length, or it
    // would end after "*.txt". With their terminators the names take 6, 10 and 15 bytes, which
    // makes 31.
    EXPECT_EQ(sandbox.git_ok(folder, {"-c", "core.quotePath=false", "show", "--name-only", "-z", "--format=", "HEAD"}),
              std::string("*.txt\0:!new.csv\0back\\slash.csv\0", 31));
    EXPECT_EQ(porcelain(), " M notes.txt\n");
}
}  // namespace

namespace {
// A missing path can mean two things. old.txt is gone but tracked, so its deletion is an edit and
// must be staged; .guide.txt.swp is gone and was not tracked, so it is passed over. The two
// ignored files are dropped quietly as well. The rules that ignore them come from a .gitignore in
// the same batch, which has to work from disk before it is committed.
TEST_F(CommitCycle, FilesGitWouldNeverStageDoNotHoldBackTheEdits) {
    // An editor's temporary file that is gone again and a file the ignore block
    // excludes come before the real edits in the batch.
    sandbox.commit_file(folder, "old.txt", "old\n");
    sandbox.write_file(folder + "/.gitignore", "Thumbs.db\n*~\n");
    sandbox.write_file(folder + "/Thumbs.db", "cache");
    sandbox.write_file(folder + "/guide.txt~", "backup");
    sandbox.write_file(folder + "/guide.txt", "edited\n");
    QFile::remove(QString::fromStdString(folder + "/old.txt"));
    run({".guide.txt.swp", "Thumbs.db", "guide.txt~", "guide.txt", "old.txt", ".gitignore"});
    EXPECT_EQ(status().state, ProjectState::Synced);
    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    EXPECT_EQ(sandbox.git_ok(folder, {"show", "--name-status", "--format=", "HEAD"}),
              "A\t.gitignore\nA\tguide.txt\nD\told.txt\n");
    EXPECT_TRUE(app.notifications().empty());
}
}  // namespace

namespace {
// The elements are cut out of the output as text and not parsed and written again, which would
// reorder keys, merge the repeated "z" and round the 23-digit number. Only the whitespace around
// an element goes; that inside the third one stays. The "fired" key nested under "other" does not
// count, and neither does the first one with its single 0, so the total is 3.
TEST_F(CommitCycle, FiredElementsReachThePageAsTheScriptWroteThem) {
    // Key order, a repeated key, digits beyond a double's and an escape all
    // stay as written; of two "fired" keys the last counts, as for a reader.
    const std::string first = R"({"z":1,"a":2,"z":3})";
    const std::string second = "12345678901234567890123";
    const std::string third = R"({ "t" : [1.50, "\u0041"] })";
    FakeCliScript::Behaviour fires;
    fires.stdout_text = R"({"fired":[0],"other":{"fired":[]},"fired" : [ )" + first + " ,\n" + second + "," + third + " ]}\n";
    FakeCliScript script(sandbox.root(), fires);
    sandbox.write_file(folder + "/a.md", "# A\n");
    run({"a.md"});

    EXPECT_EQ(status().detail, "Pushed; 3 trigger(s)");
    std::vector<Event> events = app.events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].name, "triggers_fired");
    EXPECT_EQ(events[2].payload_text, R"({"cloudProjectId":"cloud-1","commit":")" + local_head() + R"(","fired":[)" +
                                          first + "," + second + "," + third + R"(],"folder":")" + folder +
                                          R"(","localProjectId":"p1"})");
}

// Git refuses a path inside a submodule, and that refusal must not cost the rest of the batch its
// commit. The change is not reported either, since it belongs to the inner repository.
TEST_F(CommitCycle, PathInsideASubmoduleIsNeverStagedAndHoldsNothingBack) {
    std::string sub = folder + "/sub";
    sandbox.git_ok(sandbox.root(), {"init", "-q", sub});
    // The inner repository needs a commit before it is added, because the outer one records the
    // submodule as that commit's hash. The later edit of s.txt leaves the hash as it is, so the
    // outer commit holds real.txt alone.
    sandbox.commit_file(sub, "s.txt", "inner\n");
    sandbox.git_ok(folder, {"add", "sub"});
    sandbox.git_ok(folder, {"commit", "-q", "-m", "submodule"});
    sandbox.write_file(sub + "/s.txt", "inner, edited\n");
    sandbox.write_file(folder + "/real.txt", "edit\n");
    run({"sub/s.txt", "real.txt"});
    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    EXPECT_EQ(sandbox.git_ok(folder, {"show", "--name-only", "--format=", "HEAD"}), "real.txt\n");
    EXPECT_TRUE(app.notifications().empty());
}

// The script runs before the cycle knows whether there is anything to commit, so it has already
// rewritten the snapshot by then. If that change were committed by itself, each pulled page would
// produce a new commit. The second half repeats the batch with a real edit and finds both files in
// one commit.
TEST_F(CommitCycle, SnapshotAloneIsNothingToCommit) {
    // A pulled page comes back as a change: the script rewrites the snapshot,
    // which goes in only together with an edit.
    FakeCliScript script(sandbox.root());
    const std::string before = local_head();
    run({"README.md"});
    EXPECT_EQ(script.calls().size(), 1u);
    EXPECT_EQ(status().detail, "Nothing to commit");
    EXPECT_EQ(local_head(), before);
    EXPECT_EQ(porcelain(), "") << "the snapshot is back at its committed content";
    EXPECT_TRUE(app.notifications().empty());

    sandbox.write_file(folder + "/README.md", "edited\n");
    run({"README.md"});
    EXPECT_EQ(sandbox.git_ok(folder, {"show", "--name-only", "--format=", "HEAD"}),
              ".quenby/_var_snapshot.json\nREADME.md\n");
}
}  // namespace

namespace {
// The subcommand of each git run the cycle started, read from a stand-in on
// PATH that logs its arguments and hands over to the real git.
class CountedGit {
public:
    explicit CountedGit(GitSandbox& sandbox) : log_(sandbox.path("git-runs.log")) {
        std::string bin = sandbox.path("counted-bin");
        QDir().mkpath(QString::fromStdString(bin));
        std::string real = QStandardPaths::findExecutable("git").toStdString();
        // Each run becomes one line in the log, with a unit separator (octal 037) after each
        // argument, so spaces inside an argument do no harm. The log is appended to, so runs keep
        // their order. exec replaces the shell with the real git, which passes exit code, input
        // and output through unchanged.
        sandbox.write_file(bin + "/git", "#!/bin/sh\nprintf '%s\\037' \"$@\" >> '" + log_ + "'\necho >> '" + log_ +
                                             "'\nexec '" + real + "' \"$@\"\n");
        QFile::setPermissions(QString::fromStdString(bin + "/git"), QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        path_ = std::make_unique<ScopedEnv>("PATH", bin + ":" + std::getenv("PATH"));
    }
    // Reads the log afresh on each call, one name per line in the order the runs started. If no
    // git ran there is no log file, and the list is empty.
    std::vector<std::string> subcommands() const {
        std::vector<std::string> names;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> args;
            for (std::string_view arg : split_terminated(line, '\037')) args.emplace_back(arg);
            // Options ahead of the subcommand are skipped: "-c" together with its value, others
            // that start with "--" by themselves. For "-c a=b --flag add" the index goes 0, 2, 3
            // and stops at "add". A run without a subcommand is listed as an empty string.
            size_t i = 0;
            while (i < args.size() && (args[i] == "-c" || args[i].starts_with("--"))) i += args[i] == "-c" ? 2 : 1;
            names.push_back(i < args.size() ? args[i] : "");
        }
        return names;
    }

private:
    std::string log_;
    std::unique_ptr<ScopedEnv> path_;
};

// Guards the cost of a large batch: the number of git runs must not grow with the number of paths.
// The batch mixes tracked, new, deleted, ignored and vanished files, a new folder and names that
// look like options or patterns, because one awkward path must not make the cycle fall back to a
// run per file.
TEST_F(CommitCycle, MixedBatchOfThreeHundredPathsIsStagedByOneRun) {
    FakeCliScript script(sandbox.root());
    std::vector<std::string> batch, expected;
    for (int i = 0; i < 100; ++i) sandbox.write_file(folder + "/d" + std::to_string(i % 10) + "/t" + std::to_string(i) + ".md", "old\n");
    sandbox.write_file(folder + "/d0/gone.md", "tracked, then deleted\n");
    sandbox.write_file(folder + "/.gitignore", "Thumbs.db\n");
    sandbox.git_ok(folder, {"add", "-A"});
    sandbox.git_ok(folder, {"commit", "-q", "-m", "tracked pages"});
    for (int i = 0; i < 100; ++i) {
        std::string name = "d" + std::to_string(i % 10) + "/t" + std::to_string(i) + ".md";
        sandbox.write_file(folder + "/" + name, "edited\n");
        batch.push_back(name);
    }
    for (int i = 0; i < 190; ++i) {
        std::string name = "n" + std::to_string(i % 20) + "/new" + std::to_string(i) + ".txt";
        sandbox.write_file(folder + "/" + name, "new\n");
        batch.push_back(name);
    }
    for (const char* name : {"-x*:y.txt", ":!z.txt", "*"}) {
        sandbox.write_file(folder + "/" + name, "odd name\n");
        batch.push_back(name);
    }
    // expected starts as a copy of the 293 paths so far (100 edited, 190 new, 3 odd names) and
    // then parts from the batch. The folder "newdir" is replaced by the one file in it that
    // counts, the snapshot is added, and the paths passed over below go into the batch only.
    expected = batch;
    QFile::remove(QString::fromStdString(folder + "/d0/gone.md"));
    batch.push_back("d0/gone.md");
    expected.push_back("d0/gone.md");
    sandbox.write_file(folder + "/newdir/a.txt", "a\n");
    sandbox.write_file(folder + "/newdir/.a.txt.swp", "swap inside a new folder\n");
    batch.push_back("newdir");
    expected.insert(expected.end(), {"newdir/a.txt", ".quenby/_var_snapshot.json"});
    // Gone again before the cycle, present and ignored, an editor's swap file.
    for (const char* name : {"d1/.goutputstream-AB12CD", "d2/page.md.tmp", "4913"}) batch.push_back(name);
    sandbox.write_file(folder + "/Thumbs.db", "cache\n");
    // The .gitignore of this test lists only Thumbs.db, so it is not what keeps this swap file and
    // the one inside newdir out of the commit.
    sandbox.write_file(folder + "/d3/.t3.md.swp", "swap\n");
    batch.insert(batch.end(), {"Thumbs.db", "d3/.t3.md.swp"});
    // 293 paths, the deleted page, the folder, three vanished files and two that are present but
    // passed over make 300. The count guards the test's premise, since a smaller batch may be
    // listed in another way.
    ASSERT_EQ(batch.size(), 300u);

    std::vector<std::string> runs;
    {
        // The block ends the counting before the checks below call git themselves.
        CountedGit git(sandbox);
        run(batch);
        runs = git.subcommands();
    }

    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    EXPECT_EQ(runs, (std::vector<std::string>{"ls-files", "check-ignore", "add", "diff", "cat-file", "commit", "push"}));
    std::set<std::string> committed;
    // The output gets a name of its own because the loop walks over views into it; as a temporary
    // inside the loop header it could be gone before the first name is read.
    const std::string names = sandbox.git_ok(folder, {"show", "-z", "--name-only", "--format=", "HEAD"});
    for (std::string_view name : split_terminated(names, '\0'))
        if (!name.empty()) committed.emplace(name);
    EXPECT_EQ(committed, std::set<std::string>(expected.begin(), expected.end()));
}
}  // namespace

namespace {
// A FIFO where the script's history file lies must not hold the cycle.
TEST_F(CommitCycle, FifoInTheScriptsFolderIsNeitherReadNorHashed) {
    FakeCliScript::Behaviour behaviour;
    behaviour.write_quenby_files = false;
    FakeCliScript script(sandbox.root(), behaviour);
    for (const char* relative : {".quenby/_history.json", ".quenby/_var_snapshot.json"}) {
        std::filesystem::remove(folder + "/" + relative);
        ASSERT_EQ(mkfifo((folder + "/" + relative).c_str(), 0600), 0);
    }
    sandbox.write_file(folder + "/a.md", "# A\n");
    run({"a.md"});
    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    EXPECT_TRUE(self_writes.empty());
    EXPECT_EQ(sandbox.read_file(folder + "/.quenby/_history.json"), "{\"committed\":true}");
}
}  // namespace

namespace {
// A script that hangs (on its own, or on a teammate's trigger pattern) or
// prints without end is ended with what it started; the edits still go out.
TEST_F(CommitCycle, ScriptPastItsLimitsIsAFailedEvaluationAndTheCommitStillGoesOut) {
    struct Case {
        const char* name;
        std::optional<FakeCliEnding> fake;  // absent: the real script with a pattern that never ends
        std::chrono::milliseconds time;
        const char* error;
    };
    using namespace std::chrono_literals;
    const Case cases[] = {
        {"hangs", FakeCliEnding::Hang, 1s, "the script did not finish within 1 s"},
        {"prints without end", FakeCliEnding::PrintForever, 60s, "the script printed more than 16 MiB"},
        {"teammate's pattern", std::nullopt, 1500ms, "the script did not finish within 1500 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptLimits limits;
        limits.time = c.time;
        ScopedScriptLimits scoped(limits);
        FakeCliScript::Behaviour behaviour;
        if (c.fake) behaviour.ending = *c.fake;
        FakeCliScript fake(sandbox.root(), behaviour);
        std::optional<ScopedEnv> real;
        if (!c.fake) {
            // Set after the fake was created, so this is the value in force during the run, and
            // released before the fake at the end of the round.
            real.emplace("QUENBY_REWRITE_CLI", std::string(QUENBY_CLI_SCRIPT));
            sandbox.write_file(folder + "/.quenby/triggers.json", R"([{"id": "t", "pattern": "^(a+)+$"}])");
            sandbox.write_file(folder + "/.quenby/_var_snapshot.json", R"({"files": {}})");
        }
        app.clear();
        // The pattern ^(a+)+$ can split a run of 40 letters in 2^39 ways, and the "!" makes each
        // of them fail, so a backtracking matcher does not finish in any useful time. The case's
        // name keeps the content different from round to round, so there is something to commit.
        sandbox.write_file(folder + "/a.md", std::string(40, 'a') + "!\n" + c.name);
        run({"a.md"});

        EXPECT_EQ(remote_head(), local_head());
        EXPECT_EQ(status().state, ProjectState::Invalid);
        EXPECT_EQ(status().detail, std::string("Pushed; ") + c.error);
        EXPECT_EQ(app.notifications(), std::vector<std::string>{std::string("Trigger evaluate failed: ") + c.error});
        if (c.fake == FakeCliEnding::Hang) {
            // The hanging fake starts a child and writes down its process id. Ending only the
            // script would leave that child running, so the test waits until it is gone as well.
            ASSERT_TRUE(wait_for_file(fake.child_pid_file(), 10s));
            EXPECT_TRUE(wait_until_gone(std::stoi(sandbox.read_file(fake.child_pid_file())), 10s));
        }
    }
    // What the script printed never came into our memory beyond the limit.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    // ru_maxrss is the highest memory use of the whole test process so far, in kilobytes on Linux,
    // so the bound is 512 MiB. It leaves ample room above the 16 MiB limit and fails only if the
    // endless output was collected.
    EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "kilobytes";
}
}  // namespace

namespace {
std::string names_in(GitSandbox& sandbox, const std::string& folder, const std::string& rev) {
    return sandbox.git_ok(folder, {"show", "--name-status", "--format=", rev});
}

// The user may have staged things by hand. The cycle commits the paths of its batch with the
// content they have on disk and leaves other index entries as they were. page.txt shows the first
// half: its staged text "p1, staged" is overtaken by the saved "p1, saved". notes.txt shows the
// second: its staged hunk is still in the index afterwards, apart from the later edit on disk.
TEST_F(CommitCycle, CommitHoldsOnlyItsOwnPathsAndTheUsersStagingStaysStaged) {
    sandbox.commit_file(folder, "notes.txt", "one\ntwo\n");
    sandbox.commit_file(folder, "page.txt", "p1\n");
    sandbox.commit_file(folder, "old.txt", "old\n");
    sandbox.git_ok(folder, {"push", "-q"});
    // By hand: a new secret, one hunk of notes.txt, and page.txt half staged.
    sandbox.write_file(folder + "/secret.env", "API_KEY=x\n");
    sandbox.git_ok(folder, {"add", "secret.env"});
    sandbox.write_file(folder + "/notes.txt", "one, staged\ntwo\n");
    sandbox.git_ok(folder, {"add", "notes.txt"});
    sandbox.write_file(folder + "/notes.txt", "one, staged\ntwo, not staged\n");
    sandbox.write_file(folder + "/page.txt", "p1, staged\n");
    sandbox.git_ok(folder, {"add", "page.txt"});
    // The saved file is the edit, all of it.
    sandbox.write_file(folder + "/page.txt", "p1, saved\n");
    std::filesystem::remove(folder + "/old.txt");
    sandbox.write_file(folder + "/new.txt", "new\n");
    run({"page.txt", "old.txt", "new.txt"});

    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    EXPECT_EQ(names_in(sandbox, folder, "HEAD"), "A\tnew.txt\nD\told.txt\nM\tpage.txt\n");
    EXPECT_EQ(sandbox.git_ok(folder, {"show", "HEAD:page.txt"}), "p1, saved\n");
    EXPECT_EQ(remote_head(), local_head());
    EXPECT_EQ(sandbox.git_ok(folder, {"diff", "--cached", "--name-only"}), "notes.txt\nsecret.env\n");
    // ":notes.txt" names the version in the index. It must still be the half-finished one, without
    // "not staged", or the user's choice of hunks would be lost.
    EXPECT_EQ(sandbox.git_ok(folder, {"show", ":notes.txt"}), "one, staged\ntwo\n");

    // Nothing of its own to commit, whatever the user has staged.
    app.clear();
    const std::string before = local_head();
    // old.txt is now neither on disk nor in the index, and README.md is unchanged. The user's
    // staged files alone must not turn this into a commit.
    run({"README.md", "old.txt"});
    EXPECT_EQ(status().detail, "Nothing to commit");
    EXPECT_EQ(local_head(), before);
    EXPECT_EQ(sandbox.git_ok(folder, {"diff", "--cached", "--name-only"}), "notes.txt\nsecret.env\n");
}

// Combines the two rules: the snapshot waits for an edit, and secret.env stays staged through both
// runs without being committed. After the first run the snapshot may not stay in the index either,
// or the user's next commit by hand would pick it up.
TEST_F(CommitCycle, ScriptFolderGoesInOnlyWithAnEditAndNeverTakesTheUsersStaging) {
    FakeCliScript script(sandbox.root());
    sandbox.write_file(folder + "/secret.env", "API_KEY=x\n");
    sandbox.git_ok(folder, {"add", "secret.env"});
    run({"README.md"});
    EXPECT_EQ(status().detail, "Nothing to commit");
    EXPECT_EQ(sandbox.git_ok(folder, {"diff", "--cached", "--name-only"}), "secret.env\n") << "the snapshot is not left staged";

    sandbox.write_file(folder + "/guide.md", "# Guide\n");
    run({"guide.md"});
    EXPECT_EQ(names_in(sandbox, folder, "HEAD"), "M\t.quenby/_var_snapshot.json\nA\tguide.md\n");
    EXPECT_EQ(sandbox.read_file(folder + "/.quenby/_history.json"), "{\"committed\":true}");
    EXPECT_EQ(sandbox.git_ok(folder, {"diff", "--cached", "--name-only"}), "secret.env\n");
}

// The project can be a folder below the top of its repository. Git then reports paths from the top
// ("proj/page.txt") while the project counts from its own folder, and a commit that mixes up the
// two would miss the edit or take in outside.txt.
TEST_F(CommitCycle, InASubfolderOfTheRepositoryTheRestOfTheRepositoryStaysOut) {
    std::string top = sandbox.clone("acme/docs", "mono");
    sandbox.commit_file(top, "proj/page.txt", "p\n");
    sandbox.git_ok(top, {"push", "-q"});
    project.folder = top + "/proj";
    sandbox.write_file(top + "/outside.txt", "staged elsewhere\n");
    sandbox.git_ok(top, {"add", "outside.txt"});
    sandbox.write_file(top + "/proj/page.txt", "edited\n");
    run_commit_cycle(state, app, project, {top + "/proj/page.txt"}, self_writes);

    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    EXPECT_EQ(names_in(sandbox, top, "HEAD"), "M\tproj/page.txt\n");
    EXPECT_EQ(sandbox.git_ok(top, {"diff", "--cached", "--name-only"}), "outside.txt\n");
}

// On Linux a file name is a string of bytes, and 0xFF is not valid UTF-8. Git has to receive the
// name unchanged or it would look for a file that does not exist, while the script gets a readable
// form with U+FFFD in place of the byte.
TEST_F(CommitCycle, NameThatIsNotUtf8IsCommittedByItsOwnBytes) {
    FakeCliScript script(sandbox.root());
    const std::string name = "bad\xFFname.md";
    std::ofstream(folder + "/" + name) << "y\n";  // the sandbox's writer would spell the name as text
    run({name});

    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    ASSERT_EQ(script.calls().size(), 1u);
    // Index 4 is the path list: evaluate-project, --root, the folder and --paths come before it.
    EXPECT_EQ(script.calls()[0][4], "bad\xEF\xBF\xBDname.md") << "the script is given the text form";
    // Read as bytes: the sandbox's own runs hand back text.
    EXPECT_EQ(run_git_process(folder, {"show", "-z", "--name-only", "--format=", "HEAD"}).out,
              std::string(".quenby/_var_snapshot.json\0", 27) + name + std::string(1, '\0'));
    EXPECT_EQ(porcelain(), "");
    std::filesystem::remove(folder + "/" + name);  // QTemporaryDir cannot name it
}
}  // namespace

namespace {
// Replaces git's reason with "…" so that only the frame around it is compared. It cuts at the last
// "; " because the reason may contain that separator too: "Committed (push skipped): a; b;
// knowledge-base only" becomes "Committed (push skipped): …; knowledge-base only". A detail with
// the lead must therefore end in a summary; without a "; " the outer substr would throw.
std::string without_reason(const std::string& detail) {
    const std::string lead = "Committed (push skipped): ";
    if (!detail.starts_with(lead)) return detail;
    return detail.substr(0, lead.size()) + "…" + detail.substr(detail.rfind("; "));
}

// Each of the three rounds makes a commit and is refused, but the user hears of it once. The
// memory of what was told lives in state and is reset by a push that goes through, so the refusal
// at the end counts as news and brings the number of notifications to 2.
TEST_F(CommitCycle, RefusedPushWaitsAsPendingWithGitsReasonAndIsToldOnceUntilAPushGoesThrough) {
    sandbox.refuse_pushes("acme/docs", "protected branch");
    const std::string remote_before = remote_head();
    for (int i = 0; i < 3; ++i) {
        sandbox.write_file(folder + "/data.txt", std::to_string(i));
        run({"data.txt"});
    }
    EXPECT_EQ(status().state, ProjectState::Pending);
    // Git's lines are joined with "; " and their indentation is dropped. The line that names the
    // destination is left out. The comparison stops at the opening quote because the remote's
    // location follows there.
    const std::string reason = "remote: protected branch; ! [remote rejected] main -> main (pre-receive hook "
                               "declined); error: failed to push some refs to '";
    EXPECT_TRUE(status().detail.starts_with("Committed (push skipped): " + reason)) << status().detail;
    EXPECT_TRUE(status().detail.ends_with("'; knowledge-base only")) << status().detail;
    ASSERT_EQ(app.notifications().size(), 1u) << "retries are not told";
    EXPECT_TRUE(app.notifications()[0].starts_with("Docs: GitHub refused the push: " + reason)) << app.notifications()[0];
    EXPECT_EQ(remote_head(), remote_before);

    // The next push carries the three commits; a refusal after it is news again.
    sandbox.allow_pushes("acme/docs");
    sandbox.write_file(folder + "/data.txt", "3");
    run({"data.txt"});
    EXPECT_EQ(status(), (ProjectStatus{"p1", ProjectState::Synced, "Pushed; knowledge-base only"}));
    EXPECT_EQ(remote_head(), local_head());
    sandbox.refuse_pushes("acme/docs", "protected branch");
    sandbox.write_file(folder + "/data.txt", "4");
    run({"data.txt"});
    EXPECT_EQ(app.notifications().size(), 2u);
}

// Whatever stops a push, the commit stays and the state is Pending. Only the reason differs, and
// whether the user is told: a refusal they have to act on is announced, while an unreachable
// remote or a teammate who was faster is shown in the detail only.
TEST_F(CommitCycle, EveryWayAPushFailsLeavesTheEditsWaiting) {
    StubHttpServer unauthorized(StubHttpServer::Mode::Unauthorized);
    struct Case {
        const char* name;
        std::function<void()> set_up, tear_down;
        const char* reason;  // in the detail's reason
        bool told;
    };
    // The teammate's push has to be the last case: it has nothing to undo, and the remote then
    // stays ahead of this clone, so a later push would be rejected for that reason. pushurl
    // changes the address for pushing only, so the other uses of the remote are not affected.
    const Case cases[] = {
        {"an expired token (401)",
         [&] { sandbox.git_ok(folder, {"config", "remote.origin.pushurl", unauthorized.url("acme/docs.git")}); },
         [&] { sandbox.git_ok(folder, {"config", "--unset", "remote.origin.pushurl"}); },
         "fatal: could not read Username for 'http://127.0.0.1:", true},
        {"an upstream of another name",
         [&] {
             sandbox.git_ok(folder, {"checkout", "-q", "-b", "topic"});
             sandbox.git_ok(folder, {"branch", "-q", "-u", "origin/main"});
         },
         [&] { sandbox.git_ok(folder, {"checkout", "-q", "main"}); },
         "fatal: The upstream branch of your current branch does not match the name of your current branch.", true},
        {"a remote that cannot be reached",
         [&] { sandbox.git_ok(folder, {"config", "remote.origin.pushurl", "http://127.0.0.1:1/acme/docs.git"}); },
         [&] { sandbox.git_ok(folder, {"config", "--unset", "remote.origin.pushurl"}); }, "Failed to connect to 127.0.0.1 port 1",
         false},
        {"a teammate's push first", [&] { sandbox.push_upstream_commit("acme/docs", "theirs.txt", "x\n"); }, [] {},
         "! [rejected] main -> main (fetch first)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.clear();
        *state.failure_notices.lock() = FailureNotices{};
        c.set_up();
        sandbox.write_file(folder + "/data.txt", c.name);
        run({"data.txt"});
        EXPECT_EQ(status().state, ProjectState::Pending);
        EXPECT_EQ(without_reason(status().detail), "Committed (push skipped): …; knowledge-base only");
        EXPECT_TRUE(contains(status().detail, c.reason)) << "[" << status().detail << "]";
        EXPECT_EQ(status().detail.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(app.notifications().size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_TRUE(contains(app.notifications()[0], c.reason)) << app.notifications()[0];
        }
        c.tear_down();
    }
}

// An empty batch result says nothing about commits that are still waiting, so the cycle also
// pushes when it has nothing new. While the refusal lasts the state stays Pending and is not
// announced again. Once the push succeeds the detail is plain "Pushed", and only the next run,
// with nothing waiting, reports "Nothing to commit".
TEST_F(CommitCycle, NothingToCommitStillPushesWhatAnEarlierPushLeftBehind) {
    sandbox.refuse_pushes("acme/docs", "protected branch");
    sandbox.write_file(folder + "/data.txt", "x\n");
    run({"data.txt"});
    ASSERT_EQ(status().state, ProjectState::Pending);
    // A pull's change events: nothing new, and "Nothing to commit" must not say synced.
    run({"README.md"});
    EXPECT_EQ(status().state, ProjectState::Pending);
    EXPECT_TRUE(status().detail.starts_with("Committed (push skipped): remote: protected branch; ")) << status().detail;
    EXPECT_EQ(app.notifications().size(), 1u);
    sandbox.allow_pushes("acme/docs");
    run({"README.md"});
    EXPECT_EQ(status(), (ProjectStatus{"p1", ProjectState::Synced, "Pushed"}));
    EXPECT_EQ(remote_head(), local_head());
    run({"README.md"});
    EXPECT_EQ(status().detail, "Nothing to commit");

    // A clone of a repository without a commit has nothing to push either.
    app.clear();
    sandbox.make_remote("acme/empty", false);
    // This repository has no HEAD commit to compare with, and its branch does not exist on the
    // remote. The cycle must take that as nothing to push, not as a git error.
    project.folder = sandbox.clone("acme/empty", "empty");
    run_commit_cycle(state, app, project, {project.folder + "/gone.txt"}, self_writes);
    EXPECT_EQ(status(), (ProjectStatus{"p1", ProjectState::Synced, "Nothing to commit"}));
    EXPECT_TRUE(app.notifications().empty());
}
}  // namespace

namespace {
// One clone per case, each with an edit of page.txt beside a path git refuses.
struct Refusal {
    const char* name;
    std::function<std::string(GitSandbox&, const std::string&)> prepare;  // returns the refused path
    const char* git_says;
};

// Git stops at a path it cannot add, which would leave the whole batch unstaged. The cycle must
// find that path, report it and commit the rest. The state is Invalid although the push went
// through, because part of the user's work was left out. The script is told to write no files, so
// the commit can hold page.txt alone.
TEST_F(CommitCycle, PathGitRefusesIsSetApartAndTheRestIsCommittedAndPushed) {
    FakeCliScript::Behaviour quiet;
    quiet.write_quenby_files = false;
    FakeCliScript script(sandbox.root(), quiet);
    const Refusal cases[] = {
        {"required filter missing",
         [](GitSandbox& s, const std::string& f) {
             s.commit_file(f, ".gitattributes", "*.bin filter=lfs\n");
             s.git_ok(f, {"push", "-q"});
             s.git_ok(f, {"config", "filter.lfs.required", "true"});
             s.git_ok(f, {"config", "filter.lfs.clean", "git-lfs clean -- %f"});
             s.write_file(f + "/media/x.bin", "data\n");
             return std::string("media/x.bin");
         },
         "clean filter 'lfs' failed"},
        {"outside the sparse checkout",
         [](GitSandbox& s, const std::string& f) {
             s.commit_file(f, "in/a.txt", "a\n");
             s.commit_file(f, "out/b.txt", "b\n");
             s.git_ok(f, {"push", "-q"});
             // Cone mode keeps the files at the top level besides the folder "in", so page.txt
             // stays in the checkout and only out/new.txt lies outside it.
             s.git_ok(f, {"sparse-checkout", "set", "--cone", "in"});
             s.write_file(f + "/out/new.txt", "new\n");
             return std::string("out/new.txt");
         },
         "outside of your sparse-checkout definition"},
        {"a pipe",
         [](GitSandbox&, const std::string& f) {
             std::filesystem::create_directories(f + "/docs");
             EXPECT_EQ(::mkfifo((f + "/docs/pipe.md").c_str(), 0600), 0);
             return std::string("docs/pipe.md");
         },
         "unsupported file type"},
        {"beyond a symbolic link",
         [](GitSandbox& s, const std::string& f) {
             s.write_file(s.path("elsewhere/x.txt"), "x\n");
             EXPECT_TRUE(QFile::link(QString::fromStdString(s.path("elsewhere")), QString::fromStdString(f + "/link")));
             return std::string("link/x.txt");
         },
         "beyond a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project.folder = sandbox.clone("acme/docs", std::string("refusal-") + c.name);
        const std::string& f = project.folder;
        sandbox.commit_file(f, "page.txt", "p\n");
        sandbox.git_ok(f, {"push", "-q"});
        const std::string refused = c.prepare(sandbox, f);
        sandbox.write_file(f + "/page.txt", "edited\n");
        app.clear();
        // The refused path first, so that a run stopping at it would stage nothing after.
        run_commit_cycle(state, app, project, {f + "/" + refused, f + "/page.txt"}, self_writes);

        EXPECT_EQ(sandbox.git_ok(f, {"show", "--name-only", "--format=", "HEAD"}), "page.txt\n");
        EXPECT_EQ(trim_unicode(sandbox.git_ok(f, {"ls-remote", "origin", "main"})).substr(0, 40),
                  trim_unicode(sandbox.git_ok(f, {"rev-parse", "HEAD"})));
        EXPECT_EQ(status().state, ProjectState::Invalid);
        const std::string line = refused + " could not be staged and was not committed: ";
        // The detail has several lines here: the push summary first, then a line for the refused
        // path with git's reason. The notification repeats what follows the first newline, without
        // the project's name in front.
        EXPECT_TRUE(status().detail.starts_with("Pushed; knowledge-base only\n" + line)) << status().detail;
        EXPECT_TRUE(contains(status().detail, c.git_says)) << status().detail;
        ASSERT_EQ(app.notifications().size(), 1u);
        EXPECT_EQ(app.notifications()[0], status().detail.substr(status().detail.find('\n') + 1));
        EXPECT_EQ(app.event_names().back(), "history");
    }
}

// An index cannot hold both "docs" and "docs/a.txt", so the old entry has to go when the new file
// comes in. The batch names "docs" first, so staging may not depend on a friendly order. The path
// docs/a.txt now runs through a regular file and still has to count as a deletion.
TEST_F(CommitCycle, FolderReplacedByAFileOfTheSameNameIsCommitted) {
    sandbox.commit_file(folder, "docs/a.txt", "a\n");
    sandbox.git_ok(folder, {"push", "-q"});
    std::filesystem::remove_all(folder + "/docs");
    sandbox.write_file(folder + "/docs", "now a file\n");
    sandbox.write_file(folder + "/page.txt", "edited\n");
    run({"docs", "page.txt", "docs/a.txt"});
    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    EXPECT_EQ(names_in(sandbox, folder, "HEAD"), "A\tdocs\nD\tdocs/a.txt\nA\tpage.txt\n");
    EXPECT_TRUE(app.notifications().empty());
    EXPECT_EQ(porcelain(), "");
}

// GitHub rejects a push that contains a file over its limit, and the commit would then block later
// pushes too, so such a file must be stopped before staging. The limit itself is still allowed:
// kLargestStagedFile goes in, one byte more does not.
TEST_F(CommitCycle, FileOverTheSizeLimitIsNeverStaged) {
    // The file is created first, which also makes its folder, and then stretched to the wanted
    // size. The added part reads as zeros, so the test does not have to write 100 MB itself.
    auto sized = [&](const std::string& relative, std::uintmax_t size) {
        sandbox.write_file(folder + "/" + relative, "");
        std::filesystem::resize_file(folder + "/" + relative, size);
    };
    const std::string big = "media/big.bin";
    const std::string sentence = big + " is larger than GitHub's 100 MB file limit and was not committed.";
    sized(big, kLargestStagedFile + 1);
    run({big});
    EXPECT_EQ(status().state, ProjectState::Invalid);
    EXPECT_EQ(status().detail, sentence);
    EXPECT_EQ(app.notifications(), std::vector<std::string>{sentence});
    EXPECT_EQ(app.event_names(), (std::vector<std::string>{"status", "status"}));
    EXPECT_EQ(sandbox.git_ok(folder, {"diff", "--cached", "--name-only"}), "");

    // With the rest of a batch, also inside a new folder; one at the limit
    // goes in, and one that .gitignore excludes is no news.
    app.clear();
    sandbox.write_file(folder + "/.gitignore", "*.iso\n");
    sized("new/inner.bin", kLargestStagedFile + 1);
    sized("new/ignored.iso", kLargestStagedFile + 1);
    sandbox.write_file(folder + "/new/small.txt", "s\n");
    sized("edge.bin", kLargestStagedFile);
    // big is still on disk from the first run and is reported again, as its own line. inner.bin is
    // found although the batch names only its folder, and ignored.iso is just as large but gets no
    // line, since git would not have taken it anyway.
    run({big, "new", "edge.bin", ".gitignore"});
    const std::string inner = "new/inner.bin is larger than GitHub's 100 MB file limit and was not committed.";
    EXPECT_EQ(names_in(sandbox, folder, "HEAD"), "A\t.gitignore\nA\tedge.bin\nA\tnew/small.txt\n");
    EXPECT_EQ(status().detail, "Pushed; knowledge-base only\n" + sentence + "\n" + inner);
    EXPECT_EQ(app.notifications(), std::vector<std::string>{sentence + "\n" + inner});
    EXPECT_EQ(remote_head(), local_head());
}
}  // namespace

namespace {
// Both failures come before anything is committed and must reach the user in words that help. The
// first text is the application's own, because without git there is no message to pass on.
TEST_F(CommitCycle, GitMissingOrRefusingTheFolderIsSaidAsItIs) {
    sandbox.write_file(folder + "/a.txt", "x\n");
    {
        // PATH points to a folder without programs for this one run. The block restores it before
        // the second half, which needs git again.
        ScopedEnv no_programs("PATH", sandbox.path("no-programs"));
        run({"a.txt"});
    }
    EXPECT_EQ(status(), (ProjectStatus{"p1", ProjectState::Invalid, "git was not found. Install git and restart Quenby Dade."}));
    EXPECT_EQ(app.notifications(), std::vector<std::string>{"Docs: git was not found. Install git and restart Quenby Dade."});

    if (geteuid() != 0) GTEST_SKIP() << "only root can give the folder to another user";
    app.clear();
    // Git refuses to work in a repository owned by another user, so root gives the folder away and
    // then runs the cycle on it. Git's message spans several lines; here they are joined with
    // spaces, not with the "; " used for push reasons.
    ASSERT_TRUE(hand_to_unprivileged_user(folder));
    run({"a.txt"});
    EXPECT_EQ(status().state, ProjectState::Invalid);
    EXPECT_EQ(status().detail, "fatal: detected dubious ownership in repository at '" + folder +
                                   "' To add an exception for this directory, call: git config --global --add "
                                   "safe.directory " + folder);
    EXPECT_EQ(app.notifications(), std::vector<std::string>{"Docs: " + status().detail});
}

// The file exists and is executable, but its "#!" line names a missing interpreter, so starting it
// fails as if the program were not there. That failure must be reported as missing Node.js and not
// as an error of the script, and the edits are pushed all the same.
TEST_F(CommitCycle, WithoutNodeTheEditsStillGoUpAndTheEvaluationSaysWhy) {
    FakeCliScript script(sandbox.root());
    // Found where it was looked for, but it cannot start: its interpreter is gone.
    const std::string node = sandbox.path("node");
    sandbox.write_file(node, "#!" + sandbox.path("uninstalled/node") + "\n");
    QFile::setPermissions(QString::fromStdString(node), QFile::ReadOwner | QFile::ExeOwner);
    ScopedEnv node_variable("QUENBY_NODE", node);
    sandbox.write_file(folder + "/a.md", "# A\n");
    run({"a.md"});
    EXPECT_EQ(status(), (ProjectStatus{"p1", ProjectState::Invalid,
                                       "Pushed; Node.js was not found, so triggers were not evaluated."}));
    EXPECT_EQ(app.notifications(), std::vector<std::string>{
                                       "Trigger evaluate failed: Node.js was not found, so triggers were not evaluated."});
    EXPECT_EQ(remote_head(), local_head());
}
}  // namespace

namespace {
// A cycle that commits nothing has to take back what the script did. In the first half that means
// removing the files it created and the folder with them. In the second half the folder was there
// before, so only what the script added goes away.
TEST_F(CommitCycle, NothingToCommitLeavesTheScriptsFolderAsItWasFound) {
    FakeCliScript script(sandbox.root());
    // A repository without the script's files: the script creates them.
    sandbox.git_ok(folder, {"rm", "-q", "-r", ".quenby"});
    sandbox.git_ok(folder, {"commit", "-q", "-m", "no snapshot"});
    sandbox.git_ok(folder, {"push", "-q"});
    run({"README.md"});
    EXPECT_EQ(script.calls().size(), 1u);
    EXPECT_EQ(status().detail, "Nothing to commit");
    EXPECT_EQ(porcelain(), "");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/.quenby")));

    // What was there before the script ran is not the script's to take away,
    // and what it rewrote there gets its content back.
    sandbox.write_file(folder + "/.quenby/notes.txt", "the user's own\n");
    // This snapshot is not tracked, so git holds no copy of it. Its old content can only come back
    // if the cycle kept it before the script ran.
    sandbox.write_file(folder + "/.quenby/_var_snapshot.json", "{\"seeded\":true}");
    run({"README.md"});
    EXPECT_EQ(status().detail, "Nothing to commit");
    // -uall lists untracked files one by one, where git would otherwise show just the folder. That
    // way the test also sees that no history file was left.
    EXPECT_EQ(sandbox.git_ok(folder, {"status", "--porcelain", "-uall"}),
              "?? .quenby/_var_snapshot.json\n?? .quenby/notes.txt\n");
    EXPECT_EQ(sandbox.read_file(folder + "/.quenby/notes.txt"), "the user's own\n");
    EXPECT_EQ(sandbox.read_file(folder + "/.quenby/_var_snapshot.json"), "{\"seeded\":true}");
}
}  // namespace

namespace {
// A small batch is listed by its own names, which also says what git
// ignores; the new commit's hash is read from the branch's file.
TEST_F(CommitCycle, SmallBatchIsListedByItsOwnNamesWithoutAnIgnoreCheck) {
    FakeCliScript script(sandbox.root());
    sandbox.commit_file(folder, ".gitignore", "*.log\n");
    sandbox.commit_file(folder, "guide/old.md", "old\n");
    sandbox.git_ok(folder, {"push", "-q"});
    sandbox.write_file(folder + "/guide/old.md", "edited\n");
    sandbox.write_file(folder + "/fresh.md", "new\n");
    sandbox.write_file(folder + "/debug.log", "ignored\n");
    sandbox.write_file(folder + "/newdir/a.txt", "a\n");
    sandbox.write_file(folder + "/newdir/b.log", "ignored inside a new folder\n");
    std::vector<std::string> runs;
    {
        CountedGit git(sandbox);
        run({"guide/old.md", "fresh.md", "debug.log", "newdir", "guide/sed4Xq1z", "gone-folder"});
        runs = git.subcommands();
    }
    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    EXPECT_EQ(runs, (std::vector<std::string>{"ls-files", "add", "diff", "cat-file", "commit", "push"}));
    EXPECT_EQ(names_in(sandbox, folder, "HEAD"),
              "M\t.quenby/_var_snapshot.json\nA\tfresh.md\nM\tguide/old.md\nA\tnewdir/a.txt\n");
    EXPECT_EQ(porcelain(), "");
    ASSERT_EQ(app.event_names().back(), "history");
}

// The shortest course of a cycle that commits. No cat-file appears, because HEAD holds no history
// file whose content would have to be fetched. rm --cached leaves that file on disk, yet it is
// gone after the commit: a cycle that commits keeps the history file only if it has a committed
// version to go back to.
TEST_F(CommitCycle, OneEditWithTheHistoryFileNeverCommittedRunsFiveGits) {
    FakeCliScript script(sandbox.root());
    sandbox.git_ok(folder, {"rm", "-q", "--cached", ".quenby/_history.json"});
    sandbox.git_ok(folder, {"commit", "-q", "-m", "history kept out"});
    sandbox.git_ok(folder, {"push", "-q"});
    sandbox.write_file(folder + "/page.md", "# Page\n");
    std::vector<std::string> runs;
    {
        CountedGit git(sandbox);
        run({"page.md"});
        runs = git.subcommands();
    }
    EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
    EXPECT_EQ(runs, (std::vector<std::string>{"ls-files", "update-index", "diff", "commit", "push"}));
    EXPECT_EQ(local_head(), remote_head());
    EXPECT_FALSE(std::filesystem::exists(folder + "/.quenby/_history.json")) << "never committed, so not kept";
    EXPECT_EQ(porcelain(), "");
}
}  // namespace

namespace {
// The history file is restored after both commits, so neither of them changes its object in git.
// The content fetched by the first cycle is still right for the second, whose list therefore lacks
// cat-file.
TEST_F(CommitCycle, CommittedHistoryIsReadFromGitOnceWhileItsObjectStays) {
    FakeCliScript script(sandbox.root());
    // Counts until the end of the test. In between, only status() and read_file are called, which
    // start no git, and the list is read before porcelain() would add a run of its own.
    CountedGit git(sandbox);
    for (const char* content : {"one\n", "two\n"}) {
        sandbox.write_file(folder + "/page.md", content);
        run({"page.md"});
        EXPECT_EQ(status().detail, "Pushed; knowledge-base only");
        EXPECT_EQ(sandbox.read_file(folder + "/.quenby/_history.json"), "{\"committed\":true}");
    }
    EXPECT_EQ(git.subcommands(), (std::vector<std::string>{"ls-files", "update-index", "diff", "cat-file", "commit", "push",
                                                           "ls-files", "update-index", "diff", "commit", "push"}));
    EXPECT_EQ(porcelain(), "");
}
}  // namespace
