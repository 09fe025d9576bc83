#include <QDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "git_sandbox.h"
#include "sync/pulls.h"
#include "observed_app_state.h"
#include "recording_app_handle.h"
#include "state/status_report.h"
#include "base/text_util.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

const std::string kNotACheckout =
    "This folder is not a git checkout. Unlink it and pick the repo folder, or an empty folder to clone.";

class PullsTest : public ::testing::Test {
protected:
    GitSandbox sandbox;
    RecordingAppHandle app;
    ObservedAppState observed{sandbox.path("config.json")};
    AppState& state = observed.state;

    // A linked checkout of a fresh remote named after `relative`.
    Project linked(const std::string& relative, const std::string& cloud_id = "") {
        const std::string slug = "acme/" + relative;
        sandbox.make_remote(slug);
        return Project{"p-" + relative, "Docs " + relative, sandbox.clone(slug, relative), slug, false, cloud_id};
    }

    std::string head_of(const Project& project) {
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
    const Case cases[] = {
        {"fatal: not a git repository (or any of the parent directories): .git\n", {"invalid", kNotACheckout, false}},
        {"FATAL: Not A Git Repository", {"invalid", kNotACheckout, false}},
        {"conflict and not a git repository", {"invalid", kNotACheckout, false}},
        {conflict, {"conflict", conflict, true}},
        {"Conflict", {"conflict", "Conflict", true}},
        {network, {"pending", network, false}},
        {"", {"pending", "", false}},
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
    PendingChanges pending = {{dade2.folder + "/notes/today.md", SyncInstant{}}};

    run_timed_pull(state, app, {dade, unlinked, dade2}, pending);

    EXPECT_EQ(head_of(dade), upstream);
    EXPECT_EQ(head_of(dade2), dade2_before);
    EXPECT_THAT(project_statuses(state), ElementsAre(ProjectStatus{dade.id, "synced", "Pulled"}));
    auto events = app.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "status");
    EXPECT_EQ(events[1].name, "history");
    EXPECT_EQ(events[1].payload, nlohmann::json(dade.id));
    EXPECT_THAT(observed.sent(), IsEmpty());
}

TEST_F(PullsTest, TimedPullOfAFolderThatIsNotACheckoutIsInvalidWithoutHistory) {
    const std::string plain = sandbox.path("plain");
    QDir().mkpath(QString::fromStdString(plain));
    const Project project{"p-plain", "Plain", plain, "acme/plain", false, ""};

    run_timed_pull(state, app, {project}, {});

    EXPECT_THAT(project_statuses(state), ElementsAre(ProjectStatus{project.id, "invalid", kNotACheckout}));
    EXPECT_EQ(app.event_names(), std::vector<std::string>{"status"});
    EXPECT_THAT(app.notifications(), IsEmpty());
}

TEST_F(PullsTest, SyncNowWithoutLinkedProjectsStillAsksForTheFlush) {
    state.config.lock()->projects = {Project{"p-none", "None", "", "acme/none", false, ""}};

    EXPECT_THAT(sync_now(app, state), IsEmpty());

    auto messages = observed.sent();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SyncNow>(messages[0]));
    auto events = app.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "status");
    EXPECT_EQ(events[0].payload, "synced");
    EXPECT_THAT(project_statuses(state), IsEmpty());
}

TEST_F(PullsTest, SyncNowAnswersInListOrderAndReportsConflicts) {
    const Project first = linked("first", "cloud-first");
    const Project unlinked{"p-none", "None", "", "acme/none", false, "cloud-none"};
    const Project clash = linked("clash");
    const Project last = linked("last");
    const std::string upstream = sandbox.push_upstream_commit(first.github_repo, "guide.md", "# Guide\n");
    sandbox.commit_file(clash.folder, "README.md", "mine\n");
    sandbox.push_upstream_commit(clash.github_repo, "README.md", "theirs\n");
    // A pending edit does not hold sync_now back: the pull stashes it.
    sandbox.write_file(last.folder + "/draft.md", "draft\n");
    state.config.lock()->projects = {first, unlinked, clash, last};

    auto results = sync_now(app, state);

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
                UnorderedElementsAre(ProjectStatus{first.id, "synced", "Pulled from GitHub"},
                                     ProjectStatus{clash.id, "conflict", results[1].detail},
                                     ProjectStatus{last.id, "synced", "Pulled from GitHub"}));
    EXPECT_THAT(app.notifications(),
                ElementsAre("Docs clash has a merge conflict. Open Quenby Dade and choose which version to keep."));
    std::vector<nlohmann::json> payloads;
    for (const auto& event : app.events()) {
        EXPECT_EQ(event.name, "status");  // no history after a manual pull
        payloads.push_back(event.payload);
    }
    EXPECT_EQ(payloads, (std::vector<nlohmann::json>{"syncing", "synced", "syncing", "conflict", "syncing", "synced",
                                                     "synced"}));
    auto messages = observed.sent();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SyncNow>(messages[0]));
}
