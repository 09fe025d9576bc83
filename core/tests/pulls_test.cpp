/*
 * Runs pulls against real git repositories in a sandbox and checks what they leave behind: the
 * stored status, the emitted events, the notifications, and the files and commits on both sides.
 * There are two ways in: run_timed_pull is handed its projects and pending paths, while sync_now
 * reads the projects from the shared config, so that config has to be filled first. The
 * PullOutcomes suite sends the same scenarios through both. A typical test clones a fresh remote,
 * arranges local and upstream changes, pulls, and then reads the shared state and the recording
 * handle. The handle gathers calls over a whole test, so loops clear it for each case.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <QDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "git/autostash.h"
#include "git/git_runner.h"
#include "git_sandbox.h"
#include "small_disk.h"
#include "sync/pulls.h"
#include "observed_app_state.h"
#include "recording_app_handle.h"
#include "run_as_unprivileged.h"
#include "scoped_env.h"
#include "stub_http_server.h"
#include "state/status_report.h"
#include "base/text_util.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

namespace {

// Spelled out here rather than taken from the code under test, so that a change of wording shows
// up as a failure.
const std::string kNotACheckout =
    "This folder is not a git checkout. Unlink it and pick the repo folder, or an empty folder to clone.";

// Member order matters: observed takes its config path from sandbox, and state is a reference into
// observed, so each has to be declared after the one it depends on.
class PullsTest : public ::testing::Test {
protected:
    GitSandbox sandbox;
    RecordingAppHandle app;
    ObservedAppState observed{sandbox.path("config.json")};
    AppState& state = observed.state;

    // A linked checkout of a fresh remote named after `relative`.
    Project linked(const std::string& relative, const std::string& cloud_id = "") {
        // linked("docs") gives the id "p-docs", the name "Docs docs" and the repository
        // "acme/docs". The name also decides the remote and the clone folder, so a test uses a
        // different one for each project.
        const std::string slug = "acme/" + relative;
        sandbox.make_remote(slug);
        return Project{"p-" + relative, "Docs " + relative, sandbox.clone(slug, relative), slug, false, cloud_id};
    }

    std::string head_of(const Project& project) {
        // rev-parse ends its output with a newline, which has to go before two heads can be
        // compared or used as text.
        return trim_unicode(sandbox.git_ok(project.folder, {"rev-parse", "HEAD"}));
    }
};

}  // namespace

TEST(ClassifyPullFailure, ChecksNotACheckoutBeforeConflictInAnyCase) {
    struct Case {
        std::string text;
        PullFailure expected;
    };
    const std::string conflict = "CONFLICT (content): Merge conflict in README.md\nerror: could not apply 1a2b3c\n";
    const std::string network = "fatal: unable to access 'https://github.com/acme/docs.git/': Could not resolve host\n";
    // The third text holds both phrases and has to come out as Invalid, which pins the order of
    // the checks. Invalid replaces git's text with advice, while Conflict and Pending keep the
    // text as it came, newlines included. Anything unrecognised, even an empty text, is Pending.
    const Case cases[] = {
        {"fatal: not a git repository (or any of the parent directories): .git\n", {ProjectState::Invalid, kNotACheckout, false}},
        {"FATAL: Not A Git Repository", {ProjectState::Invalid, kNotACheckout, false}},
        {"conflict and not a git repository", {ProjectState::Invalid, kNotACheckout, false}},
        {conflict, {ProjectState::Conflict, conflict, true}},
        {"Conflict", {ProjectState::Conflict, "Conflict", true}},
        {network, {ProjectState::Pending, network, false}},
        {"", {ProjectState::Pending, "", false}},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_pull_failure(c.text), c.expected) << c.text;
    EXPECT_EQ(conflict_notification("Handbook"),
              "Handbook has a merge conflict. Open Quenby Dade and choose which version to keep.");
}

TEST_F(PullsTest, TimedPullSkipsOnlyFoldersWithPendingPaths) {
    // "dade2" begins with the text "dade" but does not lie under it.
    const Project dade = linked("dade");
    const Project dade2 = linked("dade2");
    const Project unlinked{"p-none", "None", "", "acme/none", false, ""};
    const std::string upstream = sandbox.push_upstream_commit(dade.github_repo, "guide.md", "# Guide\n");
    const std::string dade2_before = head_of(dade2);
    sandbox.push_upstream_commit(dade2.github_repo, "guide.md", "# Other\n");
    // The pending file lies under dade2, so dade2 is held back. Comparing bare text would hold
    // back dade too, because ".../dade2/notes/today.md" also begins with ".../dade"; the match has
    // to end at a path separator.
    PendingChanges pending = {{dade2.folder + "/notes/today.md", SyncInstant{}}};

    run_timed_pull(state, app, {dade, unlinked, dade2}, pending);

    EXPECT_EQ(head_of(dade), upstream);
    EXPECT_EQ(head_of(dade2), dade2_before);
    // Neither the unlinked project nor the one held back gets a status, so a skipped folder leaves
    // no trace in the report.
    EXPECT_THAT(project_statuses(state), ElementsAre(ProjectStatus{dade.id, ProjectState::Synced, "Pulled"}));
    auto events = app.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "status");
    EXPECT_EQ(events[1].name, "history");
    // The history event carries the project id, and there is one because one project was pulled.
    EXPECT_EQ(events[1].payload, nlohmann::json(dade.id));
    // A timed pull sends no message to the sync side, unlike sync_now, which asks for a flush.
    EXPECT_THAT(observed.sent(), IsEmpty());
}

TEST_F(PullsTest, TimedPullOfAFolderThatIsNotACheckoutIsInvalidWithoutHistory) {
    const std::string plain = sandbox.path("plain");
    // The folder exists but holds no repository, so git itself reports the failure that is
    // classified as Invalid.
    QDir().mkpath(QString::fromStdString(plain));
    const Project project{"p-plain", "Plain", plain, "acme/plain", false, ""};

    run_timed_pull(state, app, {project}, {});

    EXPECT_THAT(project_statuses(state), ElementsAre(ProjectStatus{project.id, ProjectState::Invalid, kNotACheckout}));
    EXPECT_EQ(app.event_names(), std::vector<std::string>{"status"});
    EXPECT_THAT(app.notifications(), IsEmpty());
}

TEST_F(PullsTest, SyncNowWithoutLinkedProjectsStillAsksForTheFlush) {
    // The lock lasts for this statement only, so it is free again when sync_now reads the list.
    state.config.lock()->projects = {Project{"p-none", "None", "", "acme/none", false, ""}};

    EXPECT_THAT(sync_now(state, app), IsEmpty());

    auto messages = observed.sent();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SyncNow>(messages[0]));
    auto events = app.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "status");
    // With nothing to pull, the closing "synced" event still goes out, although no status is
    // stored for any project.
    EXPECT_EQ(events[0].payload, "synced");
    EXPECT_THAT(project_statuses(state), IsEmpty());
}

TEST_F(PullsTest, SyncNowAnswersInListOrderAndReportsConflicts) {
    const Project first = linked("first", "cloud-first");
    const Project unlinked{"p-none", "None", "", "acme/none", false, "cloud-none"};
    const Project clash = linked("clash");
    const Project last = linked("last");
    const std::string upstream = sandbox.push_upstream_commit(first.github_repo, "guide.md", "# Guide\n");
    // Both sides commit a different README.md, so replaying our commit onto the upstream one has
    // to conflict.
    sandbox.commit_file(clash.folder, "README.md", "mine\n");
    sandbox.push_upstream_commit(clash.github_repo, "README.md", "theirs\n");
    // A pending edit does not hold sync_now back: the pull stashes it.
    sandbox.write_file(last.folder + "/draft.md", "draft\n");
    state.config.lock()->projects = {first, unlinked, clash, last};

    auto results = sync_now(state, app);

    // Four projects give three results: the unlinked one is left out, and the rest keep their
    // order. The conflict in the middle does not stop the project after it.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], (SyncResult{first.id, "cloud-first", true, "Pulled from GitHub"}));
    EXPECT_EQ(results[1].id, clash.id);
    EXPECT_FALSE(results[1].ok);
    EXPECT_THAT(results[1].detail, ::testing::HasSubstr("CONFLICT (content): Merge conflict in README.md"));
    EXPECT_EQ(results[1].detail.back(), '\n');  // git's text, untrimmed
    EXPECT_EQ(results[2], (SyncResult{last.id, "", true, "Pulled from GitHub"}));
    EXPECT_EQ(head_of(first), upstream);
    EXPECT_EQ(sandbox.read_file(last.folder + "/draft.md"), "draft\n");

    EXPECT_THAT(project_statuses(state),
                UnorderedElementsAre(ProjectStatus{first.id, ProjectState::Synced, "Pulled from GitHub"},
                                     ProjectStatus{clash.id, ProjectState::Conflict, results[1].detail},
                                     ProjectStatus{last.id, ProjectState::Synced, "Pulled from GitHub"}));
    // The two good pulls are not notified; the conflict is.
    EXPECT_THAT(app.notifications(),
                ElementsAre("Docs clash has a merge conflict. Open Quenby Dade and choose which version to keep."));
    std::vector<nlohmann::json> payloads;
    for (const auto& event : app.events()) {
        EXPECT_EQ(event.name, "status");  // no history after a manual pull
        payloads.push_back(event.payload);
    }
    // Each of the three pulled projects emits "syncing" and then its outcome, and one event closes
    // the run: 3 * 2 + 1 = 7. The closing one says "synced" even though a project ended in
    // conflict.
    EXPECT_EQ(payloads, (std::vector<nlohmann::json>{"syncing", "synced", "syncing", "conflict", "syncing", "synced",
                                                     "synced"}));
    auto messages = observed.sent();
    // The flush is requested once for the whole run, not once per project.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SyncNow>(messages[0]));
}

namespace {
// How a test reaches a pull: the worker's timed pull or the manual sync.
enum class Entry { Timed, SyncNow };

// Each TEST_P on this fixture runs twice, once per Entry, so whatever it expects must hold for
// both ways of pulling. Where the wording differs, pulled() supplies the right one.
class PullOutcomes : public PullsTest, public ::testing::WithParamInterface<Entry> {
protected:
    // Pulls `project` the way the parameter says; the status it ends with.
    ProjectStatus pull(const Project& project) {
        // sync_now finds the project through the config. The timed pull gets it as an argument,
        // but the config is filled for both so that the state is the same.
        state.config.lock()->projects = {project};
        if (GetParam() == Entry::Timed) {
            run_timed_pull(state, app, {project}, {});
        } else {
            std::vector<SyncResult> results = sync_now(state, app);
            EXPECT_EQ(results.size(), 1u);
            ProjectStatus stored = (*state.statuses.lock())[project.id];
            // The EXPECT above records a failure without stopping, so an empty result must not be
            // indexed.
            if (!results.empty()) {
                // What the caller of sync_now is told and what the status report shows have to be
                // the same text.
                EXPECT_EQ(results[0].detail, stored.detail);
            }
        }
        return (*state.statuses.lock())[project.id];
    }
    std::string pulled() const { return GetParam() == Entry::Timed ? "Pulled" : "Pulled from GitHub"; }
    std::string remote_head(const Project& project) {
        // Asks the bare repository itself, so the answer is what really arrived there and not what
        // the clone's tracking branch believes.
        return trim_unicode(sandbox.git_ok(sandbox.path("remotes/" + project.github_repo + ".git"), {"rev-parse", "main"}));
    }
};

// The generator names the variants, so a failure reads "Timed" or "SyncNow" instead of an index.
INSTANTIATE_TEST_SUITE_P(BothPulls, PullOutcomes, ::testing::Values(Entry::Timed, Entry::SyncNow),
                         [](const auto& info) { return info.param == Entry::Timed ? "Timed" : "SyncNow"; });

TEST_P(PullOutcomes, AutostashThatComesBackConflictedIsAConflictAndStaysInTheStashList) {
    const Project project = linked("clash");
    sandbox.push_upstream_commit(project.github_repo, "README.md", "theirs\n");
    // The edit is not committed, so there is no commit of ours to replay. The conflict arises when
    // the autostash is applied again on top of the new README.md.
    sandbox.write_file(project.folder + "/README.md", "mine, not yet committed\n");

    ProjectStatus status = pull(project);

    EXPECT_EQ(status.state, ProjectState::Conflict);
    EXPECT_THAT(status.detail, ::testing::HasSubstr("Applying autostash resulted in conflicts."));
    EXPECT_THAT(status.detail, ::testing::HasSubstr("Your uncommitted edits are kept in git stash list (autostash "));
    EXPECT_THAT(app.notifications(), ElementsAre(conflict_notification(project.name)));
    // Exactly one entry is expected: the edits are kept, and they are not stashed a second time.
    EXPECT_EQ(sandbox.git_ok(project.folder, {"stash", "list", "--format=%gs"}), "autostash\n");
    EXPECT_THAT(sandbox.git_ok(project.folder, {"stash", "show", "-p"}), ::testing::HasSubstr("+mine, not yet committed"));
    // A pull that ends in a conflict is not announced as history, even when the timed pull made
    // it.
    EXPECT_EQ(app.count("history", project.id), 0u);
}

TEST_P(PullOutcomes, CommitsLeftUnpushedGoUpAfterTheNextGoodPull) {
    const Project project = linked("ahead");
    const std::string bare = sandbox.path("remotes/" + project.github_repo + ".git");

    // The remote away while an edit is committed: its push fails, the commit stays.
    ASSERT_EQ(std::rename(bare.c_str(), (bare + ".away").c_str()), 0);
    const std::string offline = sandbox.commit_file(project.folder, "offline.md", "written offline\n");
    EXPECT_EQ(pull(project).state, ProjectState::Pending) << "no pull, no push while the remote is away";
    // With the remote back in place, the next pull finds nothing new but still has to push the
    // waiting commit.
    ASSERT_EQ(std::rename((bare + ".away").c_str(), bare.c_str()), 0);
    EXPECT_EQ(pull(project).detail, pulled());
    // Upstream did not move, so the commit was not rewritten and its old hash can be compared
    // directly.
    EXPECT_EQ(remote_head(project), offline);

    // A teammate's push lands first: ours is refused, and the pull rebases it.
    sandbox.commit_file(project.folder, "mine.md", "mine\n");
    sandbox.push_upstream_commit(project.github_repo, "theirs.md", "theirs\n");
    // Confirms the starting point: the remote has a commit we lack, so a plain push is refused.
    EXPECT_FALSE(sandbox.git(project.folder, {"push", "-q"}).ok);
    EXPECT_EQ(pull(project).detail, pulled());
    // The rebase gave our commit a new hash, so the remote is compared with the current head and
    // not with a hash noted earlier.
    EXPECT_EQ(remote_head(project), head_of(project));
    EXPECT_EQ(sandbox.read_file(project.folder + "/theirs.md"), "theirs\n");

    // A teammate's push races ours after the pull: the push is skipped and
    // said so, and the pull after that carries the commit up.
    sandbox.commit_file(project.folder, "later.md", "later\n");
    const std::string racer = sandbox.clone(project.github_repo, "racer");
    sandbox.commit_file(racer, "race.md", "race\n");
    // Git runs this hook after the pull and just before our push, which is the moment the race
    // needs. On its first run it leaves a marker and pushes from the racer clone, so our push is
    // refused; later runs see the marker and exit at once. The GIT_ variables are unset because
    // git exports them to hooks, and they would point the inner git at our repository instead of
    // the racer's.
    sandbox.write_file(project.folder + "/.git/hooks/pre-push",
                       "#!/bin/sh\n[ -e \"$0.done\" ] && exit 0\ntouch \"$0.done\"\n"
                       "unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE\ngit -C '" + racer + "' push -q origin HEAD:main\n");
    // Git ignores a hook that is not executable, and then no race would take place.
    ASSERT_EQ(::chmod((project.folder + "/.git/hooks/pre-push").c_str(), 0755), 0);
    ProjectStatus raced = pull(project);
    EXPECT_EQ(raced.state, ProjectState::Pending);
    EXPECT_TRUE(raced.detail.starts_with("Committed (push skipped): ")) << raced.detail;
    // The remote holds the racer's commit while ours is still local, which is what Pending stands
    // for here.
    EXPECT_NE(remote_head(project), head_of(project));
    EXPECT_EQ(pull(project).detail, pulled());
    EXPECT_EQ(remote_head(project), head_of(project));
    EXPECT_EQ(sandbox.read_file(project.folder + "/race.md"), "race\n");
    // Only the remote that was gone is news; a teammate's push first is not.
    ASSERT_EQ(app.notifications().size(), 1u);
    EXPECT_TRUE(app.notifications()[0].starts_with("Docs ahead: the pull from GitHub failed: fatal: '")) << app.notifications()[0];
    EXPECT_THAT(app.notifications()[0], ::testing::HasSubstr("' does not appear to be a git repository"));
}

TEST_P(PullOutcomes, OurPushedCommitOutlivesATeammatesForcePushAndGoesUpAgain) {
    const Project project = linked("forced");
    sandbox.push_upstream_commit(project.github_repo, "theirs.md", "theirs\n");
    // Rebasing first puts our coming commit on top of theirs.md, so that the push below is
    // accepted.
    sandbox.git_ok(project.folder, {"pull", "-q", "--rebase"});
    sandbox.commit_file(project.folder, "mine.md", "my edit\n");
    sandbox.git_ok(project.folder, {"push", "-q"});
    // The teammate goes two commits back, past ours, and rewrites the branch.
    const std::string mate = sandbox.clone(project.github_repo, "mate");
    // The two commits dropped are mine.md and, below it, theirs.md, so the rewritten branch no
    // longer contains our pushed work.
    sandbox.git_ok(mate, {"reset", "-q", "--hard", "HEAD~2"});
    sandbox.commit_file(mate, "rewritten.md", "rewritten\n");
    sandbox.git_ok(mate, {"push", "-q", "--force", "origin", "HEAD:main"});

    // Git's fork-point search counts a commit that was once on the tracking branch as upstream's
    // own, and a rebase relying on it would drop mine.md along with the old history. The pull has
    // to replay that commit onto the rewritten branch and push it again.
    EXPECT_EQ(pull(project), (ProjectStatus{project.id, ProjectState::Synced, pulled()}));

    EXPECT_EQ(sandbox.read_file(project.folder + "/mine.md"), "my edit\n");
    EXPECT_EQ(sandbox.read_file(project.folder + "/rewritten.md"), "rewritten\n");
    EXPECT_EQ(remote_head(project), head_of(project));
    EXPECT_EQ(sandbox.git_ok(sandbox.path("remotes/" + project.github_repo + ".git"), {"show", "main:mine.md"}),
              "my edit\n");
}

namespace {
namespace fs = std::filesystem;

// The folders this pull's copies went to, under the folder's own git folder.
std::vector<std::string> kept_folders(const Project& project) {
    std::vector<std::string> folders;
    std::error_code error;
    // The error code keeps a missing folder from throwing: no copies gives an empty list, which
    // the callers then catch by checking the size.
    for (const auto& entry : fs::directory_iterator(project.folder + "/.git/quenby-kept", error))
        folders.push_back(entry.path().string());
    return folders;
}

// Adds the pattern to the clone's own exclude file, which is not committed, so the remote learns
// nothing of the rule. The existing lines are read back first because write_file is given the
// whole new content.
void ignore_here(GitSandbox& sandbox, const std::string& folder, const std::string& pattern) {
    const std::string exclude = folder + "/.git/info/exclude";
    sandbox.write_file(exclude, sandbox.read_file(exclude) + pattern + "\n");
}
}  // namespace

// Git overwrites ignored files without asking, so the pull has to copy them aside first. Each row
// puts something ignored where an upstream file will land, then checks that upstream won in the
// folder, that the copy holds the user's content, and that status and notification name it.
TEST_P(PullOutcomes, TeammatesVersionOfAFileGitDoesNotTrackHereLeavesACopyAndOneNotification) {
    const std::string outside = sandbox.path("outside");
    sandbox.write_file(outside + "/secret.md", "outside the folder\n");
    // The byte 0xff cannot occur in valid UTF-8. The file must be copied under its exact name,
    // while the message shows the name as utf8_lossy renders it.
    const std::string odd = "bad\xff" "name.md";
    // For each row the ignore patterns are applied first, then prepare runs, then theirs is pushed
    // upstream. The first entry of theirs is also the file looked up in the folder after the pull,
    // and kept lists the copies in the order the message names them.
    struct Case {
        const char* slug;
        std::vector<std::string> ignored;  // lines of .git/info/exclude
        std::function<void(const std::string& here)> prepare;
        std::vector<std::pair<std::string, std::string>> theirs;
        std::vector<std::string> kept;
        std::function<void(const std::string& copies)> check;  // the copies hold what the user had
    };
    const Case cases[] = {
        {"excluded", {"notes.md"}, [&](const std::string& here) { sandbox.write_file(here + "/notes.md", "my private notes\n"); },
         {{"notes.md", "team notes\n"}}, {"notes.md"},
         [&](const std::string& copies) { EXPECT_EQ(sandbox.read_file(copies + "/notes.md"), "my private notes\n"); }},
        {"dotenv", {},
         [&](const std::string& here) {
             // The ignore rule is a tracked file this time. It is pushed at once, so .env is the
             // one thing left that the remote does not know of.
             sandbox.commit_file(here, ".gitignore", ".env\n");
             sandbox.git_ok(here, {"push", "-q"});
             sandbox.write_file(here + "/.env", "API_KEY=mine\n");
         },
         {{".env", "API_KEY=team\n"}}, {".env"},
         [&](const std::string& copies) { EXPECT_EQ(sandbox.read_file(copies + "/.env"), "API_KEY=mine\n"); }},
        {"folder-in-the-way", {"build/"},
         [&](const std::string& here) { sandbox.write_file(here + "/build/out.bin", std::string("\0\xff\n", 3)); },
         {{"build", "a file now\n"}}, {"build/out.bin"},
         [&](const std::string& copies) { EXPECT_EQ(sandbox.read_file(copies + "/build/out.bin"), std::string("\0\xff\n", 3)); }},
        {"file-in-the-way", {"cache"}, [&](const std::string& here) { sandbox.write_file(here + "/cache", "my cache\n"); },
         {{"cache/index.md", "a folder now\n"}}, {"cache"},
         [&](const std::string& copies) { EXPECT_EQ(sandbox.read_file(copies + "/cache"), "my cache\n"); }},
        // A link is kept as the link; what it points to is neither read nor written.
        {"link-in-the-way", {"shared"}, [&](const std::string& here) { fs::create_directory_symlink(outside, here + "/shared"); },
         {{"shared/secret.md", "team\n"}}, {"shared"},
         [&](const std::string& copies) {
             // is_symlink looks at the link itself, so a copy of the target's contents in its
             // place would fail. The target's file shares its name with the upstream one and must
             // still hold its old text.
             EXPECT_TRUE(fs::is_symlink(copies + "/shared"));
             EXPECT_EQ(fs::read_symlink(copies + "/shared"), outside);
             EXPECT_EQ(sandbox.read_file(outside + "/secret.md"), "outside the folder\n");
         }},
        {"not-utf8", {odd}, [&](const std::string& here) { sandbox.write_file(here + "/" + odd, "mine\n"); },
         {{odd, "theirs\n"}}, {odd},
         [&](const std::string& copies) { EXPECT_EQ(sandbox.read_file(copies + "/" + odd), "mine\n"); }},
        // Git removes a whole ignored repository to put a file in its place.
        {"nested-repo", {"vendor/"},
         [&](const std::string& here) {
             // The repository is created inside an ignored folder, so the outer git sees none of
             // its files or commits.
             sandbox.git_ok(here, {"init", "-q", "vendor"});
             sandbox.commit_file(here + "/vendor", "lib.md", "vendored\n");
         },
         {{"vendor", "a file now\n"}}, {"vendor"},
         [&](const std::string& copies) {
             EXPECT_EQ(sandbox.read_file(copies + "/vendor/lib.md"), "vendored\n");
             // The log can only be read if the inner .git folder was copied along with the files,
             // so the history survives as well.
             EXPECT_EQ(sandbox.git_ok(copies + "/vendor", {"log", "--format=%s"}), "edit\n");
         }},
        // Replaying our commits writes a file we added and removed again.
        {"replayed", {},
         [&](const std::string& here) {
             // The file is added in one commit and removed in a later one. The upstream commit
             // forces both to be replayed, and the first writes draft.md over the ignored file for
             // a moment. Comparing just the trees before and after the pull would miss this, as
             // neither contains draft.md.
             sandbox.commit_file(here, "draft.md", "committed once\n");
             sandbox.git_ok(here, {"rm", "-q", "draft.md"});
             sandbox.git_ok(here, {"commit", "-q", "-m", "drop draft"});
             // Ignored only now, since git add refuses an ignored path unless forced, and draft.md
             // had to be committed first.
             ignore_here(sandbox, here, "draft.md");
             sandbox.write_file(here + "/draft.md", "my own draft\n");
         },
         {{"other.md", "other\n"}}, {"draft.md"},
         [&](const std::string& copies) { EXPECT_EQ(sandbox.read_file(copies + "/draft.md"), "my own draft\n"); }},
        {"five", {"*.txt"},
         [&](const std::string& here) {
             // Five files are more than the message lists: it names a.txt, b.txt and c.txt and
             // counts the rest, 5 - 3 = 2.
             for (const char* name : {"a", "b", "c", "d", "e"}) sandbox.write_file(here + "/" + name + ".txt", "mine\n");
         },
         {{"a.txt", "t\n"}, {"b.txt", "t\n"}, {"c.txt", "t\n"}, {"d.txt", "t\n"}, {"e.txt", "t\n"}},
         {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"},
         [&](const std::string& copies) {
             for (const char* name : {"a", "b", "c", "d", "e"})
                 EXPECT_EQ(sandbox.read_file(copies + "/" + name + ".txt"), "mine\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slug);
        // The notifications are compared as a whole list below, so those of the previous row have
        // to go.
        app.clear();
        const Project project = linked(c.slug);
        for (const std::string& pattern : c.ignored) ignore_here(sandbox, project.folder, pattern);
        c.prepare(project.folder);
        sandbox.push_upstream_files(project.github_repo, c.theirs);

        ProjectStatus status = pull(project);

        EXPECT_EQ(sandbox.read_file(project.folder + "/" + c.theirs[0].first), c.theirs[0].second);
        std::vector<std::string> folders = kept_folders(project);
        // One pull makes one folder for all its copies, even when it replaces several files.
        ASSERT_EQ(folders.size(), 1u);
        const std::string copies = folders[0];
        c.check(copies);
        std::string told;
        // A single copy is named with its full path, several by their common folder. The count and
        // the names in the second text are fixed, so they fit the row with five files alone.
        if (c.kept.size() == 1) {
            told = "The pull replaced your " + utf8_lossy(c.kept[0]) +
                   ", which git did not track here; your copy is at " + utf8_lossy(copies + "/" + c.kept[0]) + ".";
        } else {
            told = "The pull replaced 5 of your files that git did not track here (a.txt, b.txt, c.txt and 2 more); "
                   "your copies are in " + copies + ".";
        }
        // Replacing a file does not turn a good pull into a failure: the state is Synced and the
        // notice is appended to the usual detail.
        EXPECT_EQ(status, (ProjectStatus{project.id, ProjectState::Synced, pulled() + ". " + told}));
        EXPECT_THAT(app.notifications(), ElementsAre(project.name + ": " + told));
        // Holds for the row with local commits too, where the replayed commits have to be pushed
        // after the pull.
        EXPECT_EQ(remote_head(project), head_of(project));
    }
}

// The two rows reach the same result in different ways. An untracked file that is not ignored
// makes git refuse the pull, so nothing is replaced. An ignored file with the same bytes as the
// upstream one may be replaced, but the user loses nothing by it.
TEST_P(PullOutcomes, NothingIsCopiedOrToldWhenThePullLeavesTheUsersFileAsItWas) {
    struct Case {
        const char* slug;
        bool ignored;
        const char* mine;
        ProjectState state;
        const char* detail;  // in the status detail
    };
    const Case cases[] = {
        // Git refuses to touch an untracked file: the pull fails as it always did.
        {"untracked", false, "mine\n", ProjectState::Pending, "would be overwritten"},
        {"same-bytes", true, "team\n", ProjectState::Synced, "Pulled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slug);
        app.clear();
        const Project project = linked(c.slug);
        if (c.ignored) ignore_here(sandbox, project.folder, "notes.md");
        sandbox.write_file(project.folder + "/notes.md", c.mine);
        sandbox.push_upstream_commit(project.github_repo, "notes.md", "team\n");

        ProjectStatus status = pull(project);

        EXPECT_EQ(status.state, c.state);
        EXPECT_THAT(status.detail, ::testing::HasSubstr(c.detail));
        EXPECT_THAT(status.detail, Not(::testing::HasSubstr("quenby-kept")));
        EXPECT_EQ(sandbox.read_file(project.folder + "/notes.md"), c.mine);
        // Not even an empty folder for copies may be left behind.
        EXPECT_FALSE(fs::exists(project.folder + "/.git/quenby-kept"));
        // A failed pull is told as such; no copy is.
        if (c.state == ProjectState::Pending)
            EXPECT_THAT(app.notifications(), ElementsAre(StartsWith(project.name + ": the pull from GitHub failed: ")));
        else
            EXPECT_THAT(app.notifications(), IsEmpty());
    }
}

TEST_P(PullOutcomes, APullThatStopsOnAConflictStillTellsOfTheCopyItKept) {
    const Project project = linked("stopped");
    ignore_here(sandbox, project.folder, "notes.md");
    sandbox.write_file(project.folder + "/notes.md", "my private notes\n");
    sandbox.commit_file(project.folder, "README.md", "mine\n");
    // The upstream change brings two files: notes.md replaces the ignored one, and README.md then
    // conflicts with our commit. The copy is therefore already made when the pull stops.
    sandbox.push_upstream_files(project.github_repo, {{"README.md", "theirs\n"}, {"notes.md", "team notes\n"}});

    ProjectStatus status = pull(project);

    EXPECT_EQ(status.state, ProjectState::Conflict);
    std::vector<std::string> folders = kept_folders(project);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(sandbox.read_file(folders[0] + "/notes.md"), "my private notes\n");
    const std::string told = "The pull replaced your notes.md, which git did not track here; your copy is at " +
                             folders[0] + "/notes.md.";
    // The notice comes on a line of its own after git's conflict text, so both can be read from
    // the one status.
    EXPECT_THAT(status.detail, ::testing::EndsWith("\n" + told));
    // The conflict and the copy are told separately, the conflict first.
    EXPECT_THAT(app.notifications(), ElementsAre(conflict_notification(project.name), project.name + ": " + told));
}

TEST_P(PullOutcomes, APullThatCannotKeepACopyDoesNotRun) {
    const Project project = linked("nowhere");
    ignore_here(sandbox, project.folder, "notes.md");
    sandbox.write_file(project.folder + "/notes.md", "my private notes\n");
    // A plain file at this path keeps a folder from being created there, which makes the copying
    // fail whatever user runs the test.
    sandbox.write_file(project.folder + "/.git/quenby-kept", "a file where the copies would go\n");
    sandbox.push_upstream_commit(project.github_repo, "notes.md", "team notes\n");
    const std::string before = head_of(project);

    ProjectStatus status = pull(project);

    EXPECT_EQ(status.state, ProjectState::Pending);
    EXPECT_THAT(status.detail, ::testing::StartsWith("The pull did not run: no copy of your own files could be kept."));
    // An unmoved head and the user's untouched file show that the failure came before git changed
    // anything: no copy, no pull.
    EXPECT_EQ(head_of(project), before);
    EXPECT_EQ(sandbox.read_file(project.folder + "/notes.md"), "my private notes\n");
    // The status may keep its line breaks; the notification gets the same text flattened by
    // one_line.
    EXPECT_THAT(app.notifications(),
                ElementsAre(project.name + ": the pull from GitHub failed: " + one_line(status.detail)));
}

TEST_P(PullOutcomes, AFolderWithoutACommitYetTakesTheFirstPushedCommit) {
    // The remote is made without a first commit, so the clone has no HEAD to resolve. The pull has
    // to work without one, and head_of can be asked only afterwards.
    sandbox.make_remote("acme/empty", false);
    const Project project{"p-empty", "Empty", sandbox.clone("acme/empty", "empty"), "acme/empty", false, ""};
    const std::string first = sandbox.push_upstream_commit(project.github_repo, "guide.md", "# Guide\n");

    EXPECT_EQ(pull(project), (ProjectStatus{project.id, ProjectState::Synced, pulled()}));
    EXPECT_EQ(head_of(project), first);
    EXPECT_EQ(sandbox.read_file(project.folder + "/guide.md"), "# Guide\n");
}

TEST_F(PullsTest, AutostashOfAPullThatFilledTheDiskIsKeptInTheStashList) {
    // The disk is 300 KiB. The clone lies on it, while the remote stays outside, so only the
    // pulling side runs out of room.
    SmallDisk disk(sandbox.path("small"), 300 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
    sandbox.make_remote("acme/full");
    const Project project{"p-full", "Full", sandbox.clone("acme/full", "small/work"), "acme/full", false, ""};
    // Small as a packed object, too large to check out on what is left.
    std::string big;
    while (big.size() < 600 * 1024) big += "a line of upstream text\n";
    // The text is one 24-byte line repeated 25600 times, 614400 bytes in all and twice the size of
    // the disk. Such repetition packs very small, so the fetch fits and the checkout does not.
    sandbox.push_upstream_commit(project.github_repo, "big.md", big);
    ASSERT_LT(disk.free_bytes(), static_cast<long>(big.size()));
    // An uncommitted edit to a tracked file gives the pull something to stash before it runs out
    // of room.
    sandbox.write_file(project.folder + "/README.md", "my edit\n");

    run_timed_pull(state, app, {project}, {});

    ProjectStatus failed = (*state.statuses.lock())[project.id];
    EXPECT_EQ(failed.state, ProjectState::Pending);
    EXPECT_THAT(failed.detail, ::testing::HasSubstr("Your uncommitted edits are "));
    std::vector<std::string> named = autostashes_named(failed.detail);
    // The status has to name the stash commit, because that is how the user finds the edit while
    // it is not yet in the list.
    ASSERT_EQ(named.size(), 1u) << failed.detail;
    // Showing the named commit proves that the object was written whole and holds the edit.
    EXPECT_THAT(sandbox.git_ok(project.folder, {"show", named[0]}), ::testing::HasSubstr("+my edit"));

    // Once there is room again (the user removes the half-written file), the
    // next pull puts the edit in the stash list before it pulls.
    std::filesystem::remove(project.folder + "/big.md");
    run_timed_pull(state, app, {project}, {});
    // The status may name the commit in short form, and the reflog below prints full hashes, so
    // the name is expanded before the comparison.
    const std::string full = trim_unicode(sandbox.git_ok(project.folder, {"rev-parse", named[0]}));
    // Walking the reflog of refs/stash lists the stash entries themselves; a plain log would
    // follow the parents of the newest one instead.
    EXPECT_THAT(sandbox.git_ok(project.folder, {"log", "--walk-reflogs", "--format=%H", "refs/stash"}),
                ::testing::HasSubstr(full));
}
}  // namespace

namespace {
// Each row leaves the folder stopped in a different way, then runs both pulls. They must recognise
// the state, leave the head and the unmerged paths as they are, and keep the status that was
// stored before.
TEST_F(PullsTest, NeitherPullTouchesAFolderInTheMiddleOfAConflict) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> stop;  // git runs that leave the folder stopped
    };
    const Case cases[] = {
        // Our own pull, stopped on the conflict (a rebase of the user's is told apart).
        {"rebase", {}},
        {"merge", {{"pull", "-q", "--no-rebase"}}},
        {"cherry-pick", {{"fetch", "-q"}, {"cherry-pick", "origin/main"}}},
        // Only unmerged paths tell: a conflicted stash leaves no state file.
        {"stash", {{"stash", "-q"}, {"reset", "-q", "--hard", "HEAD~1"}, {"stash", "pop", "-q"}}},
        // Resolved but not concluded, in a linked work tree: only the merge's
        // state file, in the work tree's own git folder, tells.
        {"worktree", {{"fetch", "-q"}, {"merge", "origin/main"}, {"add", "README.md"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = linked(c.name);
        // The project is moved to a linked work tree on its own branch before any commit is made,
        // so the changes below land there and not in the main clone.
        if (std::string(c.name) == "worktree") {
            sandbox.git_ok(project.folder, {"worktree", "add", "-q", "-b", "side", project.folder + "-linked"});
            project.folder += "-linked";
        }
        sandbox.push_upstream_commit(project.github_repo, "README.md", "theirs\n");
        sandbox.commit_file(project.folder, "README.md", "mine\n");
        // This edit goes on top of our commit. The row then stashes it, resets our commit away and
        // pops the stash, and since the README.md it was based on is gone, the pop conflicts.
        if (std::string(c.name) == "stash") sandbox.write_file(project.folder + "/README.md", "stashed\n");
        // Run without demanding success, because merge, cherry-pick and stash pop exit with an
        // error when they stop on a conflict.
        for (const auto& run : c.stop) sandbox.git(project.folder, run);
        // An empty list means that the app's own pull function produces the stop, and it has to
        // fail for the row to mean anything.
        if (c.stop.empty()) {
            EXPECT_FALSE(git_pull_rebase(project.folder).ok);
        }
        const std::string unmerged = sandbox.git_ok(project.folder, {"ls-files", "-u"});
        // Checks the setup: the rows leave unmerged paths, except "worktree", whose add has
        // already resolved them.
        ASSERT_NE(unmerged.empty(), std::string(c.name) != "worktree");
        const std::string head = head_of(project);
        state.config.lock()->projects = {project};
        // Stores the status an earlier pull would have left. The event this emits is cleared on
        // the next line, so that what the two pulls do can be compared on its own.
        set_project_status(state, app, project.id, ProjectState::Conflict, "CONFLICT (content): Merge conflict in README.md");
        app.clear();

        run_timed_pull(state, app, {project}, {});
        auto results = sync_now(state, app);

        EXPECT_EQ(head_of(project), head);
        EXPECT_EQ(sandbox.git_ok(project.folder, {"ls-files", "-u"}), unmerged);
        EXPECT_THAT(project_statuses(state),
                    ElementsAre(ProjectStatus{project.id, ProjectState::Conflict, "CONFLICT (content): Merge conflict in README.md"}));
        // sync_now does not pull, yet it still answers for the project, with ok false and the
        // stored detail repeated.
        EXPECT_EQ(results, (std::vector<SyncResult>{
                               {project.id, "", false, "CONFLICT (content): Merge conflict in README.md"}}));
        EXPECT_THAT(app.notifications(), IsEmpty());
        EXPECT_EQ(app.event_names(), std::vector<std::string>{"status"}) << "only the end of the manual sync";
        // Draining the messages and clearing the statuses keeps this row's project out of the next
        // row, which expects a single status.
        observed.sent();
        state.statuses.lock()->clear();
    }
}
}  // namespace

namespace {
TEST_F(PullsTest, AFailedPullThatIsNoConflictIsToldOnceUntilAPullGoesThrough) {
    // Answers requests with 401, which makes git ask for a user name that it cannot get here.
    StubHttpServer unauthorized(StubHttpServer::Mode::Unauthorized);
    // set_up makes pulls fail and tear_down lets them through again; both run twice per row, so
    // set_up has to work a second time in the same clone. A row with told false expects no
    // notification at all.
    struct Case {
        const char* name;
        std::function<void(const Project&)> set_up, tear_down;
        const char* reason;  // in the notification
        bool told;
    };
    auto set_url = [this](const Project& p, const std::string& url) {
        sandbox.git_ok(p.folder, {"remote", "set-url", "origin", url});
    };
    auto github_url = [&](const Project& p) { set_url(p, "https://github.com/" + p.github_repo + ".git"); };
    const Case cases[] = {
        {"a refusing pre-rebase hook",
         [this](const Project& p) {
             // The hook runs only when there is a commit to rebase, so one is made first. Its
             // content is the current head, which differs by the second round; a fixed text would
             // leave nothing to commit then.
             sandbox.commit_file(p.folder, "mine.txt", head_of(p));
             sandbox.write_file(p.folder + "/.git/hooks/pre-rebase", "#!/bin/sh\necho not now\nexit 1\n");
             // The execute bit is what makes git run the hook.
             std::filesystem::permissions(p.folder + "/.git/hooks/pre-rebase", std::filesystem::perms::owner_all);
         },
         [](const Project& p) { std::filesystem::remove(p.folder + "/.git/hooks/pre-rebase"); },
         "fatal: The pre-rebase hook refused to rebase.", true},
        {"a teammate's file where an untracked one of ours lies",
         [this](const Project& p) { sandbox.write_file(p.folder + "/notes.md", "mine, untracked\n"); },
         [](const Project& p) { std::filesystem::remove(p.folder + "/notes.md"); },
         "untracked working tree files would be overwritten by ", true},
        {"an expired token (401)", [&](const Project& p) { set_url(p, unauthorized.url(p.github_repo + ".git")); },
         github_url, "fatal: could not read Username for 'http://127.0.0.1:", true},
        {"no network", [&](const Project& p) { set_url(p, "http://127.0.0.1:1/" + p.github_repo + ".git"); },
         github_url, "", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each row its own remote and clone, as the row names themselves are
        // sentences and not folder names.
        const Project project = linked("docs" + std::to_string(++n));
        app.clear();
        sandbox.push_upstream_commit(project.github_repo, "notes.md", "theirs\n");
        c.set_up(project);
        // Three failures in a row have to yield one notification, or none when the row is not
        // told.
        for (int i = 0; i < 3; ++i) run_timed_pull(state, app, {project}, {});
        // A row that stays silent still shows in the status: the project is Pending whether or not
        // the user was notified.
        EXPECT_EQ((*state.statuses.lock())[project.id].state, ProjectState::Pending);
        ASSERT_EQ(app.notifications().size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_TRUE(app.notifications()[0].starts_with(project.name + ": the pull from GitHub failed: "))
                << app.notifications()[0];
            EXPECT_TRUE(contains(app.notifications()[0], c.reason)) << app.notifications()[0];
            // Git's text can span several lines; the notification has to be a single one.
            EXPECT_EQ(app.notifications()[0].find('\n'), std::string::npos);
        }
        // A good pull ends it; failing again is news again.
        c.tear_down(project);
        run_timed_pull(state, app, {project}, {});
        EXPECT_EQ((*state.statuses.lock())[project.id].detail, "Pulled");
        // The good pull brought the clone up to date, so a new upstream commit is needed for the
        // next pull to have work to do.
        sandbox.push_upstream_commit(project.github_repo, "notes.md", "theirs again\n");
        c.set_up(project);
        run_timed_pull(state, app, {project}, {});
        EXPECT_EQ(app.notifications().size(), c.told ? 2u : 0u);
        c.tear_down(project);
    }
}

TEST_F(PullsTest, APushRefusedAfterAGoodPullLeavesTheProjectPending) {
    const Project project = linked("docs");
    state.config.lock()->projects = {project};
    sandbox.commit_file(project.folder, "mine.md", "mine\n");
    // Fetching still works, so the pull succeeds and only the push of mine.md is refused.
    sandbox.refuse_pushes(project.github_repo, "protected branch");

    std::vector<SyncResult> results = sync_now(state, app);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    // The remote's own reason is carried into the detail, so the user sees why the commit did not
    // go up.
    EXPECT_TRUE(results[0].detail.starts_with("Committed (push skipped): remote: protected branch; ")) << results[0].detail;
    EXPECT_EQ((*state.statuses.lock())[project.id], (ProjectStatus{project.id, ProjectState::Pending, results[0].detail}));
    run_timed_pull(state, app, {project}, {});
    EXPECT_EQ((*state.statuses.lock())[project.id].state, ProjectState::Pending);
    // Two pulls met the same refusal, one through each entry point, and it is told once.
    ASSERT_EQ(app.notifications().size(), 1u);
    EXPECT_TRUE(app.notifications()[0].starts_with("Docs docs: GitHub refused the push: remote: protected branch; "))
        << app.notifications()[0];

    sandbox.allow_pushes(project.github_repo);
    // Nothing new was committed in between: the pull by itself has to push the commit that was
    // left waiting.
    run_timed_pull(state, app, {project}, {});
    EXPECT_EQ((*state.statuses.lock())[project.id], (ProjectStatus{project.id, ProjectState::Synced, "Pulled"}));
    // A successful push also moves the clone's tracking branch, so matching hashes mean that no
    // commit is left behind.
    EXPECT_EQ(head_of(project), trim_unicode(sandbox.git_ok(project.folder, {"rev-parse", "origin/main"})));
}

TEST_F(PullsTest, GitMissingOrRefusingTheFolderIsSaidAsItIs) {
    const Project project = linked("docs");
    {
        // Limited to this block, since the pulls and sandbox commands after it need git on the
        // PATH again.
        ScopedEnv no_programs("PATH", sandbox.path("no-programs"));
        run_timed_pull(state, app, {project}, {});
    }
    EXPECT_EQ((*state.statuses.lock())[project.id],
              (ProjectStatus{project.id, ProjectState::Pending, "git was not found. Install git and restart Quenby Dade."}));

    if (geteuid() != 0) GTEST_SKIP() << "only root can give the folder to another user";
    // Git refuses to work in a repository owned by another user, which changing the owner brings
    // about without touching the content.
    ASSERT_TRUE(hand_to_unprivileged_user(project.folder));
    run_timed_pull(state, app, {project}, {});
    // Git prints this advice over several lines, and the detail holds it as one, with the command
    // to run still in it.
    EXPECT_EQ((*state.statuses.lock())[project.id].detail,
              "fatal: detected dubious ownership in repository at '" + project.folder +
                  "' To add an exception for this directory, call: git config --global --add safe.directory " +
                  project.folder);
}
}  // namespace
