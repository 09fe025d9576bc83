/*
 * Drives link_folder against sandbox remotes and checks both its answer and the traces it leaves.
 * A test prepares remotes and folders, calls the fixture's link(), then reads the project list,
 * the messages sent to the sync worker, the app's events and notifications, the statuses and the
 * files on disk. A checkout is pulled and an empty folder is cloned into; on success the link also
 * writes an ignore block, commits it and pushes it. Events and messages pile up within one test,
 * so the exact-list checks have to run before a second link is made.
 */
#include <cstdlib>
#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/file_digest.h"
#include "git_sandbox.h"
#include "config/json_forms.h"
#include "app/link_folder.h"
#include "observed_app_state.h"
#include "recording_app_handle.h"
#include "state/status_report.h"
#include "base/text_util.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Expected both for an empty repository text and for one without a slash, such as "docs".
const std::string kNoRepository =
    "This project has no GitHub repository yet. Add one on the website, then link a folder.";
// Expected for a folder that holds no git repository and is not empty either: a missing path, a
// folder with a file in it, or a plain file.
const std::string kNotACheckout =
    "This folder is not a checkout of the GitHub repo. Pick the folder where it is already cloned, "
    "or an empty folder so Quenby can clone it.";

// Gives each test its own sandbox, app and state. link() fixes the less interesting arguments, and
// the other helpers read back what a link left behind.
class LinkFolderTest : public ::testing::Test {
protected:
    GitSandbox sandbox;
    RecordingAppHandle app;
    // Member order matters here: the sandbox must exist before its path can name the config file,
    // and state refers into observed. Destruction runs in reverse, so the sandbox outlives the
    // state that uses it.
    ObservedAppState observed{sandbox.path("config.json")};
    AppState& state = observed.state;

    // The name "Docs" and the flag true are fixed, which is why the expected projects below carry
    // them as second and fifth fields. Without a cloud id the last field of the project is "".
    Outcome link(const std::string& folder, const std::string& repo = "acme/docs",
                 const std::optional<std::string>& cloud_id = std::nullopt) {
        return link_folder(state, app, folder, "Docs", repo, true, cloud_id);
    }

    // Returns a copy. The guard is a temporary that lives until the copy is made, so the caller
    // ends up holding no lock and can call link() again.
    std::vector<Project> projects() { return state.config.lock()->projects; }

    // Folders named in the Watch messages sent so far. The ignore block's
    // write is told to the worker first, with the content it left; any other
    // message fails.
    std::vector<std::string> watched() {
        std::vector<std::string> folders;
        for (const SyncMsg& message : observed.sent()) {
            // The announced digest is compared with the file as it is now, so this must run before
            // anything else changes .gitignore. A file that cannot be read gives "" in place of a
            // digest.
            if (auto* write = std::get_if<ExpectWrite>(&message)) {
                EXPECT_TRUE(write->path.ends_with("/.gitignore")) << write->path;
                EXPECT_EQ(write->sha256_hex, file_sha256_hex(write->path).value_or("")) << write->path;
                continue;
            }
            auto* watch = std::get_if<Watch>(&message);
            // EXPECT_ is used because ASSERT_ cannot return from a function that has a result. The
            // run therefore goes on after a failure, and the next line must test the pointer
            // before reading it.
            EXPECT_NE(watch, nullptr) << "unexpected message " << message.index();
            if (watch) folders.push_back(watch->folder);
        }
        return folders;
    }

    // The options go between "rev-parse" and "main", so {"--short"} runs "git rev-parse --short
    // main" in the bare remote. Trimming drops the newline git prints after the hash.
    std::string remote_head(const std::string& slug, const std::vector<std::string>& rev_parse_args) {
        std::vector<std::string> args = {"rev-parse"};
        args.insert(args.end(), rev_parse_args.begin(), rev_parse_args.end());
        args.push_back("main");
        return trim_unicode(sandbox.git_ok(sandbox.path("remotes/" + slug + ".git"), args));
    }

    // Changes the environment of the whole process, which the programs started by the link
    // inherit.
    void use_path_without_gh() { setenv("PATH", sandbox.path_without_gh().c_str(), 1); }

    // The announcements of one successful link, in order.
    void expect_announced(const std::string& id, const std::string& message) {
        auto events = app.events();
        // Ends this helper, not the calling test, when the count is wrong, and so protects the
        // indexing below. Exactly two events means the helper fits only a test whose first link
        // has just finished.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].name, "status");
        EXPECT_EQ(events[0].payload, "synced");
        EXPECT_EQ(events[1].name, "history");
        EXPECT_EQ(events[1].payload, nlohmann::json(id));
        EXPECT_THAT(project_statuses(state), ElementsAre(ProjectStatus{id, ProjectState::Synced, message}));
        // The file on disk must hold the same text as the config in memory, which shows that the
        // link saved after its last change to the projects.
        EXPECT_EQ(sandbox.read_file(state.config_path), config_to_pretty_text(*state.config.lock()));
    }
};

// Keeps the program's working folder for texts that are relative to it.
class CurrentFolder {
public:
    // The old folder is saved in the initialiser, before the body changes it. An object local to a
    // test is destroyed before the fixture, so the process has left the sandbox by the time the
    // sandbox goes away.
    explicit CurrentFolder(const std::string& folder) : saved_(QDir::currentPath()) {
        QDir::setCurrent(QString::fromStdString(folder));
    }
    ~CurrentFolder() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

}  // namespace

// Puts the refusals through one state and looks for traces only at the end, so a single refused
// link that recorded, announced or watched something is enough to fail.
TEST_F(LinkFolderTest, RefusedFoldersRecordNothing) {
    sandbox.make_remote("acme/docs");
    sandbox.make_remote("Acme/Other");
    const std::string other_checkout = sandbox.clone("Acme/Other", "other");
    const std::string no_remote = sandbox.path("no-remote");
    QDir().mkpath(QString::fromStdString(no_remote));
    // A repository straight from "init" has no origin, so there is no address to compare with the
    // requested one.
    sandbox.git_ok(no_remote, {"init", "-q"});
    sandbox.write_file(sandbox.path("busy/notes.md"), "mine\n");
    sandbox.write_file(sandbox.path("plain-file"), "not a folder\n");

    struct Case {
        const char* what;
        std::string folder;
        std::string repo;
        std::string answer;
    };
    // The two slug rows use other_checkout on purpose: with a valid slug that folder is refused
    // for its origin, so getting kNoRepository shows which check came first. The last three rows
    // are not repositories, and for them the requested slug plays no part in the answer.
    const Case cases[] = {
        // The slug is checked before anything looks at the folder.
        {"no repository", other_checkout, "", kNoRepository},
        {"slashless repository", other_checkout, "docs", kNoRepository},
        {"checkout without origin", no_remote, "acme/docs",
         "This folder is a git repo without a GitHub remote. Choose an empty folder to clone acme/docs."},
        {"checkout of another repository", other_checkout, "acme/docs",
         "This folder is already a git repo for file://" + sandbox.path("github.com/Acme/Other.git") +
             ". Choose that project's checkout, or an empty folder to clone acme/docs."},
        {"missing folder", sandbox.path("missing"), "acme/docs", kNotACheckout},
        {"folder with a file", sandbox.path("busy"), "acme/docs", kNotACheckout},
        {"plain file", sandbox.path("plain-file"), "acme/docs", kNotACheckout},
    };
    // Holds the "busy" folder that one of the cases tries to link. A link that went through would
    // drop this project and append its own, so finding it unchanged shows that a refusal stops
    // before the list is touched.
    const Project existing{"p1", "Old", sandbox.path("busy"), "acme/docs", false, ""};
    // Set in memory only and not saved, so the config file can exist at the end only if one of the
    // refused links wrote it.
    state.config.lock()->projects = {existing};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(link(c.folder, c.repo), Outcome::failure(c.answer));
    }
    EXPECT_THAT(projects(), ElementsAre(existing));
    EXPECT_THAT(app.events(), IsEmpty());
    EXPECT_THAT(watched(), IsEmpty());
    EXPECT_THAT(project_statuses(state), IsEmpty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(state.config_path)));
    // The refusal must not create the folder it was asked about.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sandbox.path("missing"))));
}

TEST_F(LinkFolderTest, PullsCheckoutWhoseOriginIsTheSshFormOfTheWebAddress) {
    sandbox.make_remote("acme/docs");
    const std::string work = sandbox.clone("acme/docs", "work");
    sandbox.git_ok(work, {"remote", "set-url", "origin", "git@github.com:acme/docs.git"});
    // A commit that work does not have yet, so guide.md can appear there only through a real pull.
    // The returned hash is the one the answer must name.
    const std::string upstream = sandbox.push_upstream_commit("acme/docs", "guide.md", "# Guide\n");

    Outcome linked = link(work, "https://github.com/Acme/Docs.git");

    ASSERT_TRUE(linked.ok) << linked.text;
    EXPECT_THAT(linked.text, StartsWith("Pulled acme/docs at " + upstream + "."));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(work + "/guide.md")));
    const std::string id = "p-" + work;
    // The repository is stored as it was given, with address, capitals and ".git", although the
    // answer speaks of acme/docs.
    EXPECT_THAT(projects(), ElementsAre(Project{id, "Docs", work, "https://github.com/Acme/Docs.git", true, ""}));
    EXPECT_THAT(watched(), ElementsAre(work));
    expect_announced(id, linked.text);
}

TEST_F(LinkFolderTest, ConflictingPullAnswersGitsTextAndSetsNothing) {
    sandbox.make_remote("acme/docs");
    const std::string work = sandbox.clone("acme/docs", "work");
    // Committed here and not pushed, while the next line changes the same file on the remote. Both
    // sides then differ from their common ancestor in README.md, which is what makes the pull
    // conflict.
    sandbox.commit_file(work, "README.md", "mine\n");
    sandbox.push_upstream_commit("acme/docs", "README.md", "theirs\n");

    Outcome linked = link(work);

    EXPECT_FALSE(linked.ok);
    EXPECT_THAT(linked.text, HasSubstr("CONFLICT (content): Merge conflict in README.md"));
    // Untrimmed, as git wrote it.
    EXPECT_EQ(linked.text.back(), '\n');
    // The folder is a proper checkout of the right repository, but the pull comes before the
    // recording, so its failure leaves no project, event, status or watch.
    EXPECT_THAT(projects(), IsEmpty());
    EXPECT_THAT(app.events(), IsEmpty());
    EXPECT_THAT(project_statuses(state), IsEmpty());
    EXPECT_THAT(watched(), IsEmpty());
}

// After the force push the remote's main no longer contains mine.md, and it brings a notes.md that
// collides with an ignored local file. The link has to keep the first and save a copy of the
// second before the pull replaces it.
TEST_F(LinkFolderTest, LinkingPullKeepsACopyOfAReplacedIgnoredFileAndOurCommitAfterAForcePush) {
    sandbox.make_remote("acme/docs");
    const std::string work = sandbox.clone("acme/docs", "work");
    sandbox.commit_file(work, "mine.md", "my edit\n");
    sandbox.git_ok(work, {"push", "-q"});
    const std::string mate = sandbox.clone("acme/docs", "mate");
    // Steps back to before mine.md was added. The new commit therefore does not build on what the
    // remote has, and the push below needs --force to be accepted.
    sandbox.git_ok(mate, {"reset", "-q", "--hard", "HEAD~1"});
    sandbox.write_file(mate + "/notes.md", "team notes\n");
    sandbox.git_ok(mate, {"add", "notes.md"});
    sandbox.git_ok(mate, {"commit", "-q", "-m", "team notes"});
    sandbox.git_ok(mate, {"push", "-q", "--force", "origin", "HEAD:main"});
    // This exclude list belongs to the one clone and is not tracked. Being ignored is what
    // matters: git overwrites an ignored file during a merge without asking, whereas it would stop
    // for an ordinary untracked one.
    sandbox.write_file(work + "/.git/info/exclude", "notes.md\n");
    sandbox.write_file(work + "/notes.md", "my private notes\n");

    Outcome linked = link(work);

    ASSERT_TRUE(linked.ok) << linked.text;
    EXPECT_EQ(sandbox.read_file(work + "/mine.md"), "my edit\n");
    EXPECT_EQ(sandbox.read_file(work + "/notes.md"), "team notes\n");
    // The name of the folder inside quenby-kept is not predicted but read from disk. Exactly one
    // is expected, for the one replaced file.
    const QStringList kept = QDir(QString::fromStdString(work + "/.git/quenby-kept")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(kept.size(), 1);
    const std::string copy = work + "/.git/quenby-kept/" + kept[0].toStdString() + "/notes.md";
    EXPECT_EQ(sandbox.read_file(copy), "my private notes\n");
    // The same sentence must appear twice: in the answer, after the sentence before it, and in a
    // notification that starts with the project's name.
    const std::string told = "The pull replaced your notes.md, which git did not track here; your copy is at " + copy + ".";
    EXPECT_THAT(linked.text, HasSubstr(". " + told));
    EXPECT_THAT(app.notifications(), ElementsAre("Docs: " + told));
}

TEST_F(LinkFolderTest, ClonesWithGitWhenGhIsMissing) {
    sandbox.make_remote("acme/docs");
    // Made without a first commit, for the second half of the test.
    sandbox.make_remote("acme/empty", false);
    use_path_without_gh();
    // Read before linking, because the link pushes its own .gitignore commit and moves main, while
    // the answer names the commit that was cloned.
    const std::string short_hash = remote_head("acme/docs", {"--short"});

    const std::string folder = sandbox.path("fresh");
    QDir().mkpath(QString::fromStdString(folder));
    Outcome cloned = link(folder);
    ASSERT_TRUE(cloned.ok) << cloned.text;
    // The fresh clone also gets the ignore block, committed and pushed.
    EXPECT_EQ(cloned.text, "Cloned acme/docs (" + short_hash + "). OS metadata such as .DS_Store is now ignored.");
    EXPECT_EQ(sandbox.read_file(folder + "/README.md"), "# acme/docs\n");
    // Checked before the second link below adds its own messages and events.
    EXPECT_THAT(watched(), ElementsAre(folder));
    expect_announced("p-" + folder, cloned.text);

    // An empty repository has no HEAD to name.
    const std::string bare = sandbox.path("bare-clone");
    QDir().mkpath(QString::fromStdString(bare));
    Outcome empty = link(bare, "acme/empty");
    ASSERT_TRUE(empty.ok) << empty.text;
    EXPECT_THAT(empty.text, StartsWith("Cloned acme/empty ()."));
}

// A lone .DS_Store does not get the kNotACheckout answer, so the clone is attempted. To git the
// folder is still not empty, and its refusal follows the link's own sentence, without the newline
// git ends it with.
TEST_F(LinkFolderTest, FolderWithOnlyDsStoreIsTriedAndGitsRefusalReported) {
    sandbox.make_remote("acme/docs");
    use_path_without_gh();
    const std::string folder = sandbox.path("finder");
    sandbox.write_file(folder + "/.DS_Store", "metadata");

    EXPECT_EQ(link(folder), Outcome::failure("Could not clone acme/docs. fatal: destination path '" + folder +
                                             "' already exists and is not an empty directory."));
    EXPECT_THAT(projects(), IsEmpty());
    EXPECT_THAT(app.events(), IsEmpty());
}

TEST_F(LinkFolderTest, WithoutGitTheLinkSaysSo) {
    sandbox.make_remote("acme/docs");
    const std::string folder = sandbox.path("fresh");
    QDir().mkpath(QString::fromStdString(folder));
    // Names a folder this test does not create, so looking up either gh or git finds nothing.
    setenv("PATH", sandbox.path("no-programs").c_str(), 1);

    EXPECT_EQ(link(folder), Outcome::failure("git was not found. Install git and restart Quenby Dade."));
    EXPECT_THAT(projects(), IsEmpty());
}

TEST_F(LinkFolderTest, FolderTextBeginningWithDashIsAFolderNotAnOption) {
    sandbox.make_remote("acme/docs");
    use_path_without_gh();
    // The folder text is relative, so the working folder has to be the sandbox for it to mean the
    // folder created below.
    CurrentFolder here(sandbox.root());
    // As an option, this would clone into "docs" without checking anything out.
    const std::string folder = "--no-checkout";
    QDir().mkpath(QString::fromStdString(sandbox.path(folder)));
    const std::string hash = remote_head("acme/docs", {"--short"});

    Outcome linked = link(folder);

    ASSERT_TRUE(linked.ok) << linked.text;
    EXPECT_THAT(linked.text, StartsWith("Cloned acme/docs (" + hash + ")."));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(sandbox.path(folder + "/README.md"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(sandbox.path("docs"))));
    // The id is "p-" followed by the folder text "--no-checkout", hence three dashes. The text is
    // stored as given and not turned into an absolute path.
    EXPECT_THAT(projects(), ElementsAre(Project{"p---no-checkout", "Docs", folder, "acme/docs", true, ""}));
}

TEST_F(LinkFolderTest, GhIsAskedFirstOnlyForAPlainSlugAndAFolderWithoutDash) {
    sandbox.make_remote("acme/docs");
    // gh is not installed here: a stand-in records its arguments and answers
    // with the exit code stored beside it.
    const std::string bin = sandbox.path("gh-bin");
    const std::string log = sandbox.path("gh.log");
    // Each argument is followed by "|" and each run ends its line, so
    // "repo|clone|--|acme/docs|one|" is one call with five arguments. The exit code is read anew
    // on each run, which lets the test change it without touching the script.
    sandbox.write_file(bin + "/gh", "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + log + "'\necho >> '" + log +
                                        "'\nexit $(cat '" + bin + "/code')\n");
    QFile::setPermissions(QString::fromStdString(bin + "/gh"), QFile::ReadOwner | QFile::ExeOwner);
    setenv("PATH", (bin + ":" + sandbox.path_without_gh()).c_str(), 1);
    CurrentFolder here(sandbox.root());
    const std::string hash = remote_head("acme/docs", {"--short"});

    // A failing gh falls back to git.
    sandbox.write_file(bin + "/code", "1");
    QDir().mkpath(QString::fromStdString(sandbox.path("one")));
    Outcome fallback = link("one");
    ASSERT_TRUE(fallback.ok) << fallback.text;
    EXPECT_THAT(fallback.text, StartsWith("Cloned acme/docs (" + hash + ")."));
    EXPECT_EQ(sandbox.read_file(log), "repo|clone|--|acme/docs|one|\n");

    // gh would hand "-x" to git as an option, so git clones it alone.
    QDir().mkpath(QString::fromStdString(sandbox.path("-x")));
    Outcome dashed = link("-x");
    ASSERT_TRUE(dashed.ok) << dashed.text;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(sandbox.path("-x/README.md"))));
    // The log has not grown, so gh was not called for this folder at all.
    EXPECT_EQ(sandbox.read_file(log), "repo|clone|--|acme/docs|one|\n");

    // A good gh is the clone: git does not run after it.
    sandbox.write_file(bin + "/code", "0");
    QDir().mkpath(QString::fromStdString(sandbox.path("two")));
    Outcome by_gh = link("two");
    EXPECT_TRUE(by_gh.ok);
    EXPECT_THAT(by_gh.text, StartsWith("Cloned acme/docs ()."));
    EXPECT_THAT(QDir(QString::fromStdString(sandbox.path("two"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                IsEmpty());

    // gh would read these as naming another host; git's address keeps the GitHub host.
    sandbox.make_remote("evil.example/acme/docs");
    QDir().mkpath(QString::fromStdString(sandbox.path("three")));
    Outcome three_parts = link("three", "evil.example/acme/docs");
    ASSERT_TRUE(three_parts.ok) << three_parts.text;
    // A sandbox README names its own remote, so this text shows which one was cloned.
    EXPECT_EQ(sandbox.read_file(sandbox.path("three/README.md")), "# evil.example/acme/docs\n");
    QDir().mkpath(QString::fromStdString(sandbox.path("four")));
    EXPECT_THAT(link("four", "git@evil.example:acme/docs").text,
                StartsWith("Could not clone git@evil.example:acme/docs. "));
    // Two lines, from "one" and "two" only: neither of the last two repository texts was handed to
    // gh.
    EXPECT_EQ(sandbox.read_file(log), "repo|clone|--|acme/docs|one|\nrepo|clone|--|acme/docs|two|\n");
}

TEST_F(LinkFolderTest, SeedsTheSnapshotAndIgnoresItsFailure) {
    sandbox.make_remote("acme/docs");
    const std::string work = sandbox.clone("acme/docs", "work");
    // A stand-in script that logs its arguments, talks and fails.
    const std::string log = sandbox.path("cli.log");
    const std::string script = sandbox.path("cli.js");
    // Dumping the path as JSON yields a quoted and escaped string that JavaScript accepts as a
    // literal. slice(2) drops the interpreter and the script path, leaving the arguments proper.
    sandbox.write_file(script, "require('fs').appendFileSync(" + nlohmann::json(log).dump() +
                                   ", JSON.stringify(process.argv.slice(2)) + '\\n');\n"
                                   "console.log('seed broke');\nprocess.exit(3);\n");
    setenv("QUENBY_REWRITE_CLI", script.c_str(), 1);

    Outcome linked = link(work);

    ASSERT_TRUE(linked.ok) << linked.text;
    // One line means one run, with exactly two arguments: the command and the folder.
    EXPECT_EQ(sandbox.read_file(log), nlohmann::json({"seed-snapshot", work}).dump() + "\n");
    EXPECT_THAT(linked.text, StartsWith("Pulled acme/docs at "));
    // Neither what the script printed nor its exit code 3 may reach the answer.
    EXPECT_THAT(linked.text, Not(HasSubstr("seed")));
    expect_announced("p-" + work, linked.text);
}

TEST_F(LinkFolderTest, IdIsTheCloudIdWhenGivenElsePrefixedFolderText) {
    sandbox.make_remote("acme/docs");
    struct Case {
        std::optional<std::string> cloud_id;
        std::string relative;
        std::string id;
    };
    // An id of "p-" marks the rows where the folder text has to be appended. An empty cloud id
    // counts the same as none.
    const Case cases[] = {
        {std::nullopt, "a", "p-"},
        {"", "b", "p-"},
        {"cloud-9", "c", "cloud-9"},
    };
    for (const Case& c : cases) {
        // The folder text as given, trailing separator and all.
        const std::string folder = sandbox.clone("acme/docs", c.relative) + "/";
        Outcome linked = link(folder, "acme/docs", c.cloud_id);
        ASSERT_TRUE(linked.ok) << linked.text;
        // Copied, because the list that back() points into is a temporary and is gone after this
        // line.
        const Project last = projects().back();
        EXPECT_EQ(last.id, c.id == "p-" ? "p-" + folder : c.id);
        EXPECT_EQ(last.cloud_project_id, c.cloud_id.value_or(""));
    }
    // Three different folders and ids, so no link replaced an earlier one.
    EXPECT_EQ(projects().size(), 3u);
}

// Of the five projects, holder goes because it has the same folder and same_earlier because it has
// the same id. The other three keep their order and the new one is appended, which makes four.
TEST_F(LinkFolderTest, LinkTakesOverItsFolderAndMovesTheProjectToTheEnd) {
    sandbox.make_remote("acme/docs");
    const std::string folder = sandbox.clone("acme/docs", "work");
    const Project holder{"p-holder", "Holder", folder, "acme/holder", false, ""};
    const Project same_earlier{"cloud1", "Docs", sandbox.path("old"), "acme/docs", false, "cloud1"};
    const Project unrelated{"p-other", "Other", "", "acme/other", false, ""};
    // Near misses stay: the comparisons are exact texts.
    const Project near_folder{"p-near", "Near", folder + "/", "acme/near", false, ""};
    const Project near_id{"Cloud1", "Case", "", "acme/case", false, ""};
    state.config.lock()->projects = {holder, same_earlier, unrelated, near_folder, near_id};

    Outcome linked = link(folder, "acme/docs", "cloud1");

    ASSERT_TRUE(linked.ok) << linked.text;
    EXPECT_THAT(projects(), ElementsAre(unrelated, near_folder, near_id,
                                        Project{"cloud1", "Docs", folder, "acme/docs", true, "cloud1"}));
    EXPECT_THAT(watched(), ElementsAre(folder));
    expect_announced("cloud1", linked.text);
}

TEST_F(LinkFolderTest, FailedIgnoreBlockUpdateIsToldInsideTheSuccess) {
    sandbox.make_remote("acme/docs");
    const std::string work = sandbox.clone("acme/docs", "work");
    // A lone byte E9 is not valid UTF-8, so the ignore block cannot be added to this file. The
    // commit is pushed next, so the pull brings nothing new and the answer names this very hash.
    const std::string head = sandbox.commit_file(work, ".gitignore", "caf\xe9\n", "latin-1 ignore file");
    sandbox.git_ok(work, {"push", "-q", "origin", "HEAD:main"});

    Outcome linked = link(work);

    ASSERT_TRUE(linked.ok) << linked.text;
    const std::string prefix = "Pulled acme/docs at " + head + ". Could not update .gitignore: ";
    EXPECT_THAT(linked.text, StartsWith(prefix));
    // Some reason must follow the colon; its wording is left open.
    EXPECT_GT(linked.text.size(), prefix.size());
    EXPECT_EQ(projects().size(), 1u);
    expect_announced("p-" + work, linked.text);
}

// Only pushes are refused, so the pull succeeds and the project is linked. The ignore commit stays
// local, which makes the status Pending instead of Synced, and the user is notified once.
TEST_F(LinkFolderTest, IgnoreBlockThatCannotBePushedLeavesTheLinkedProjectPending) {
    sandbox.make_remote("acme/docs");
    const std::string work = sandbox.clone("acme/docs", "work");
    sandbox.refuse_pushes("acme/docs", "protected branch");

    Outcome linked = link(work);

    ASSERT_TRUE(linked.ok) << linked.text;
    EXPECT_THAT(linked.text, HasSubstr(" OS metadata such as .DS_Store is now ignored. Push skipped: remote: protected branch"));
    EXPECT_THAT(project_statuses(state), ElementsAre(ProjectStatus{"p-" + work, ProjectState::Pending, linked.text}));
    ASSERT_EQ(app.notifications().size(), 1u);
    EXPECT_THAT(app.notifications()[0], StartsWith("Docs: GitHub refused the push: remote: protected branch; "));
}
