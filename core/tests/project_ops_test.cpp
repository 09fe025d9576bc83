/*
 * Runs the preference and project operations against a live app state and compares three places
 * afterwards: the value returned, the state in memory and the config file on disk. start() must
 * come before state(), because the state pointer is null until then. It builds the state over a
 * path with no file yet, so the file's presence shows whether an operation saved, and
 * forget_saved() deletes the file so that the next save can be seen. Messages to the sync side and
 * project statuses are read back as well, which makes the side effects of unlinking visible.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "config/config_store.h"
#include "git/git_author.h"
#include "git/git_runner.h"
#include "git_sandbox.h"
#include "config/json_forms.h"
#include "observed_app_state.h"
#include "app/commands.h"
#include "recording_app_handle.h"
#include "run_as_unprivileged.h"
#include "state/status_report.h"

namespace {

// An empty folder stands for a project that is not linked. project("q", "/docs/q") gives the name
// "Name q", the repository "acme/q" and an empty cloud id.
Project project(const std::string& id, const std::string& folder, const std::string& cloud = "") {
    return Project{id, "Name " + id, folder, "acme/" + id, false, cloud};
}

// An AppState over a config.json that does not exist until an operation saves,
// so "saved" and "not saved" are told apart by the file itself.
class ProjectOps : public testing::Test {
protected:
    // May be called repeatedly in one test: the new state is built first, then the old one is
    // destroyed. The file at path_ is left alone, so a loop has to call forget_saved() itself.
    void start(Config config) {
        observed_ = std::make_unique<ObservedAppState>(path_, std::move(config));
    }
    void start(std::vector<Project> projects) {
        Config config;
        config.projects = std::move(projects);
        start(std::move(config));
    }

    AppState& state() { return observed_->state; }

    // The Config written to disk, or nothing when no save happened since forget_saved().
    std::optional<Config> saved() const {
        // The existence check comes first, so an absent file is told apart from whatever
        // load_config would make of it.
        if (!QFile::exists(QString::fromStdString(path_))) return std::nullopt;
        return load_config(path_);
    }
    void forget_saved() { QFile::remove(QString::fromStdString(path_)); }
    // The ASSERT here leaves only this helper; the calling test carries on after the failure is
    // recorded.
    void expect_saved_live_config() {
        std::optional<Config> disk = saved();
        ASSERT_TRUE(disk.has_value()) << "config.json was not written";
        // The live config is copied in a single statement, so the lock is released before the
        // comparison and the printing.
        Config live = *state().config.lock();
        EXPECT_TRUE(*disk == live) << "on disk:\n" << config_to_pretty_text(*disk) << "\nlive:\n"
                                   << config_to_pretty_text(live);
    }

    // Folders of the Unwatch messages sent since the last call; any other message fails.
    std::vector<std::string> unwatched() {
        std::vector<std::string> folders;
        for (const SyncMsg& msg : observed_->sent()) {
            // A message of another type is recorded as a failure without ending the loop, so
            // folders that come after it are still collected.
            if (auto* u = std::get_if<Unwatch>(&msg))
                folders.push_back(u->folder);
            else
                ADD_FAILURE() << "unexpected message, index " << msg.index();
        }
        return folders;
    }

    std::vector<std::string> status_ids() {
        std::vector<std::string> ids;
        for (const auto& s : project_statuses(state())) ids.push_back(s.id);
        // Sorted so that the comparisons do not depend on the order in which the statuses are
        // reported.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    RecordingAppHandle app_;

private:
    // The order of these members matters: path_ is built from dir_, and observed_, declared last,
    // is destroyed before the temporary folder is removed.
    QTemporaryDir dir_;
    std::string path_ = dir_.path().toStdString() + "/config.json";
    std::unique_ptr<ObservedAppState> observed_;
};

// The debounce is held between 30000 and 600000, so 0 is stored as 30000 and 700000 as 600000. The
// pull interval has a floor of 60, so 59 becomes 60, while 100000 is stored unchanged.
TEST_F(ProjectOps, SetPreferencesClampsDebounceAndPullInterval) {
    struct Case {
        std::uint64_t debounce, stored_debounce, pull, stored_pull;
    };
    const Case cases[] = {
        {0, 30000, 0, 60},
        {30000, 30000, 59, 60},
        {700000, 600000, 60, 60},
        {600000, 600000, 100000, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "debounce " << c.debounce << ", pull " << c.pull);
        Config config;
        config.preferences.invoke_url = "https://old.example/hook";
        start(config);
        // Removes the file saved for the previous row, which could otherwise stand in for a save
        // that did not happen.
        forget_saved();
        Preferences in;
        in.debounce_ms = c.debounce;
        in.pull_interval_secs = c.pull;
        in.run_on_startup = false;
        in.sync_mode = SyncMode::Manual;
        in.invoke_url = "";

        Preferences out = set_preferences(state(), app_, in);
        EXPECT_EQ(out.debounce_ms, c.stored_debounce);
        EXPECT_EQ(out.pull_interval_secs, c.stored_pull);
        EXPECT_FALSE(out.run_on_startup);
        EXPECT_EQ(out.sync_mode, SyncMode::Manual);
        EXPECT_EQ(out.invoke_url, "") << "an empty invoke_url replaces the stored one";
        // The answer has to be the clamped value now held in memory, not an echo of the argument.
        EXPECT_EQ(get_preferences(state()), out);
        expect_saved_live_config();
    }
}

TEST_F(ProjectOps, SaveIntoReadOnlyFolderKeepsTheOldFileAndTheChangeInMemory) {
    namespace fs = std::filesystem;
    start(Config{});
    // This first save creates the file whose text has to survive the failed one.
    set_preferences(state(), app_, Preferences{});
    const std::string old_text = config_to_pretty_text(*state().config.lock());
    const std::string folder = fs::path(state().config_path).parent_path().string();
    Preferences in;
    in.debounce_ms = 45000;
    in.sync_mode = SyncMode::Manual;

    // As root the check runs in a child process, so the in-memory half is judged there.
    EXPECT_TRUE(run_as_unprivileged(folder, [&] {
        // Without write permission on the folder, no file can be created in it or renamed into it.
        // Read and execute stay, so the path can still be reached.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        Preferences answered = set_preferences(state(), app_, in);
        Preferences stored = get_preferences(state());
        // Permissions come back before the expectations, so the folder can be read and removed
        // whatever they find.
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(answered.debounce_ms, 45000u);
        EXPECT_EQ(stored, answered);
        // The verdict is returned as well as expected, because a failure that gtest records in a
        // child process does not reach the parent's results.
        return answered.debounce_ms == 45000 && stored == answered;
    }));
    // The disk is shared between processes, so this half can be checked here wherever the save was
    // attempted.
    QFile file(QString::fromStdString(state().config_path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), old_text);
}

TEST_F(ProjectOps, SetPreferencesIgnoresTheArgumentsCommitAuthor) {
    Config config;
    config.preferences.owner_name = "Ada";
    config.preferences.owner_email = "ada@example.com";
    start(config);
    // The argument starts as a copy of the stored preferences, so the author is the one thing that
    // differs.
    Preferences in = config.preferences;
    in.owner_name = "Eve";
    in.owner_email = "eve@example.com";

    Preferences out = set_preferences(state(), app_, in);
    EXPECT_EQ(out.owner_name, "Ada");
    EXPECT_EQ(out.owner_email, "ada@example.com");
    ASSERT_TRUE(saved().has_value());
    EXPECT_EQ(saved()->preferences.owner_name, "Ada");
}

// The second call changes nothing and still has to reach the handle, hence two false entries
// before the true one.
TEST_F(ProjectOps, SetPreferencesSwitchesLaunchAtLoginOnEveryCall) {
    Config config;
    config.preferences.run_on_startup = false;
    start(config);
    Preferences in = config.preferences;
    set_preferences(state(), app_, in);
    set_preferences(state(), app_, in);
    in.run_on_startup = true;
    set_preferences(state(), app_, in);
    EXPECT_EQ(app_.launch_at_login_calls(), (std::vector<bool>{false, false, true}));
}

// The floor of 60 applies when preferences are set, not when they are read: a loaded 10 is
// answered as 10, and reading does not write the file.
TEST_F(ProjectOps, GetPreferencesKeepsALoadedShortPullInterval) {
    Config config;
    config.preferences.pull_interval_secs = 10;
    start(config);
    EXPECT_EQ(get_preferences(state()).pull_interval_secs, 10u);
    EXPECT_FALSE(saved().has_value());
}

TEST_F(ProjectOps, SetCommitAuthorTrimsAndTheNextCommitUsesIt) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string clone = sandbox.clone("acme/docs", "work");
    start(std::vector<Project>{});

    set_commit_author(state(), " \tAda Lovelace  ", "\n ada@example.com ");
    Preferences stored = get_preferences(state());
    EXPECT_EQ(stored.owner_name, "Ada Lovelace");
    EXPECT_EQ(stored.owner_email, "ada@example.com");
    expect_saved_live_config();

    sandbox.write_file(clone + "/notes.md", "# Notes\n");
    // The commit goes through run_git, the runner that has to pick up the author just set.
    ASSERT_TRUE(run_git(clone, {"add", "notes.md"}).ok);
    Outcome commit = run_git(clone, {"commit", "-q", "-m", "notes"});
    ASSERT_TRUE(commit.ok) << commit.text;
    // The format prints author and committer, since git keeps the two apart and both have to carry
    // the trimmed name and address.
    EXPECT_EQ(sandbox.git_ok(clone, {"log", "-1", "--format=%an <%ae>|%cn <%ce>"}),
              "Ada Lovelace <ada@example.com>|Ada Lovelace <ada@example.com>\n");

    forget_saved();
    set_commit_author(state(), "Ada Lovelace", "ada@example.com");
    EXPECT_TRUE(saved().has_value()) << "saves even when nothing changed";
    set_git_author("", "");  // the author is process-wide
}

TEST_F(ProjectOps, InstallProject) {
    start({project("local1", "/docs/one", "cloud1")});

    // An empty id is refused with false. An id already known is answered with true but changes
    // nothing, and "cloud1" is known here through the cloud id of local1, not through a local id.
    EXPECT_FALSE(install_project(state(), "", "Empty", "acme/empty", false));
    EXPECT_TRUE(install_project(state(), "cloud1", "Again", "acme/again", false));
    EXPECT_EQ(list_projects(state()).size(), 1u);
    EXPECT_FALSE(saved().has_value()) << "neither an empty id nor a duplicate saves";

    EXPECT_TRUE(install_project(state(), "web7", "Handbook", " Acme/Handbook.git", true));
    std::vector<Project> projects = list_projects(state());
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0].id, "local1");
    // The given id fills both id fields and the folder stays empty. The repository text is stored
    // exactly as passed, with its leading space and its ".git".
    EXPECT_EQ(projects[1], (Project{"web7", "Handbook", "", " Acme/Handbook.git", true, "web7"}));
    expect_saved_live_config();
}

TEST_F(ProjectOps, UnlinkFolderByCloudIdClearsFolderStopsWatchingAndDropsBothStatuses) {
    start({project("other", "/docs/other"), project("local1", "/docs/one", "cloud1")});
    // One status is filed under the local id and another under the cloud id of the same project,
    // so the unlink has to drop both although it is given just one of the ids.
    set_project_status(state(), app_, "local1", ProjectState::Synced, "");
    set_project_status(state(), app_, "cloud1", ProjectState::Pending, "");
    set_project_status(state(), app_, "other", ProjectState::Synced, "");

    EXPECT_TRUE(unlink_folder(state(), "cloud1"));
    std::vector<Project> projects = list_projects(state());
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[1].id, "local1");
    EXPECT_EQ(projects[1].folder, "");
    EXPECT_EQ(projects[0].folder, "/docs/other");
    EXPECT_EQ(unwatched(), std::vector<std::string>{"/docs/one"});
    EXPECT_EQ(status_ids(), std::vector<std::string>{"other"});
    expect_saved_live_config();

    forget_saved();
    // The project is still in the list, so a second unlink succeeds and saves again; its folder is
    // already empty, so there is nothing to stop watching.
    EXPECT_TRUE(unlink_folder(state(), "cloud1"));
    EXPECT_TRUE(unwatched().empty()) << "an unlinked project sends nothing";
    EXPECT_TRUE(saved().has_value());

    forget_saved();
    EXPECT_FALSE(unlink_folder(state(), "nobody"));
    EXPECT_FALSE(saved().has_value());
    EXPECT_EQ(status_ids(), std::vector<std::string>{"other"});
}

TEST_F(ProjectOps, UnlinkProjectRemovesEveryMatchAndReportsOnlyTheFirstFolder) {
    // "p" matches the first project by local id and the third by cloud id. Both are removed, but
    // the Unwatch message names /docs/p and not /docs/x.
    start({project("p", "/docs/p"), project("q", "/docs/q"), project("x", "/docs/x", "p")});
    set_project_status(state(), app_, "p", ProjectState::Synced, "");

    EXPECT_TRUE(unlink_project(state(), "p"));
    std::vector<Project> projects = list_projects(state());
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].id, "q");
    EXPECT_EQ(unwatched(), std::vector<std::string>{"/docs/p"});
    EXPECT_EQ(status_ids(), std::vector<std::string>{"p"}) << "statuses outlive the removal";
    expect_saved_live_config();

    forget_saved();
    // Unlike unlink_folder, an unknown id is answered with true here, and the unchanged config is
    // saved.
    EXPECT_TRUE(unlink_project(state(), "nobody"));
    EXPECT_EQ(list_projects(state()).size(), 1u);
    EXPECT_TRUE(unwatched().empty());
    expect_saved_live_config();
}

TEST_F(ProjectOps, UnlinkProjectWithAnUnlinkedFirstMatchSendsNothing) {
    // The first match decides about the message: its folder is empty, so nothing is sent even
    // though the second match has /docs/x.
    start({project("p", ""), project("x", "/docs/x", "p")});
    EXPECT_TRUE(unlink_project(state(), "p"));
    EXPECT_TRUE(list_projects(state()).empty());
    EXPECT_TRUE(unwatched().empty());
}

TEST_F(ProjectOps, SetCloudProjectIdComparesTheLocalIdOnly) {
    start({project("local1", "/docs/one", "cloud1"), project("local2", "/docs/two", "cloud2")});

    EXPECT_FALSE(set_cloud_project_id(state(), "cloud1", "c9"));
    EXPECT_FALSE(saved().has_value());

    // A new cloud id replaces the local id as well, so local1 becomes c9 in both fields. An empty
    // one clears the cloud id and leaves the local id, as local2 shows.
    EXPECT_TRUE(set_cloud_project_id(state(), "local1", "c9"));
    EXPECT_TRUE(set_cloud_project_id(state(), "local2", ""));
    std::vector<Project> projects = list_projects(state());
    EXPECT_EQ(projects[0].id, "c9");
    EXPECT_EQ(projects[0].cloud_project_id, "c9");
    EXPECT_EQ(projects[1].id, "local2");
    EXPECT_EQ(projects[1].cloud_project_id, "");
    expect_saved_live_config();
}

TEST(FindProjectFolder, FirstMatchDecides) {
    // "a" is the id of the first project and the cloud id of the second, and "C" differs from the
    // id "c" by case alone, so order and exact matching both show in the answers.
    const std::vector<Project> projects = {project("a", ""), project("b", "/docs/b", "a"), project("c", "/docs/c", "C")};
    EXPECT_EQ(find_project_folder(projects, "a"), std::nullopt) << "an unlinked first match ends the search";
    EXPECT_EQ(find_project_folder(projects, "b"), "/docs/b");
    EXPECT_EQ(find_project_folder(projects, "C"), "/docs/c") << "by cloud id";
    EXPECT_EQ(find_project_folder(projects, "c "), std::nullopt) << "exact comparison";
    EXPECT_EQ(find_project_folder(projects, "nobody"), std::nullopt);
}

}  // namespace
