/*
 * Drives set_project_status and notify_user against an in-memory AppState and handles that record
 * what they are sent. A status is stored under its project id first and its state goes out as an
 * event afterwards, which a handle that reads the list during the event can observe. The last test
 * covers a status lock left poisoned by an exception.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app_state_fixture.h"
#include "recording_app_handle.h"
#include "state/status_report.h"

namespace {
// Reads the status list back from inside the emission: this only returns when
// the status lock was released before the event went out.
class ReadingBackHandle : public RecordingAppHandle {
public:
    explicit ReadingBackHandle(AppState& state) : state_(state) {}
    void emit_event(const std::string& event, const nlohmann::json& payload) override {
        seen_while_emitting.push_back(project_statuses(state_));
        RecordingAppHandle::emit_event(event, payload);
    }
    // Entry i is the whole list as it stood during event i.
    std::vector<std::vector<ProjectStatus>> seen_while_emitting;

private:
    AppState& state_;
};
}  // namespace

TEST(StatusReport, LaterStatusReplacesTheEntryAndEachEmitsItsStateAfterStoring) {
    auto state = make_app_state({Project{"p1", "Docs", "/docs", "acme/docs", false, "c1"}});
    ReadingBackHandle app(*state);
    EXPECT_TRUE(project_statuses(*state).empty());

    set_project_status(*state, app, "p1", ProjectState::Syncing, "Saving 2 files");
    set_project_status(*state, app, "p1", ProjectState::Synced, "");
    EXPECT_EQ(project_statuses(*state), (std::vector<ProjectStatus>{{"p1", ProjectState::Synced, ""}}));
    ASSERT_EQ(app.events().size(), 2u);
    EXPECT_EQ(app.events()[0].name, "status");
    EXPECT_EQ(app.events()[0].payload, "syncing");
    EXPECT_EQ(app.events()[1].payload, "synced");
    // The first snapshot already holds the Syncing entry, so storing came before emitting.
    EXPECT_EQ(app.seen_while_emitting[0], (std::vector<ProjectStatus>{{"p1", ProjectState::Syncing, "Saving 2 files"}}));

    // No check against the configured projects.
    set_project_status(*state, app, "nobody", ProjectState::Invalid, "");
    // "p1" was replaced in place, so "nobody" makes the second entry.
    EXPECT_EQ(project_statuses(*state).size(), 2u);
}

TEST(StatusReport, NotificationCarriesTheProductTitleAndLeavesStatusesAlone) {
    auto state = make_app_state({});
    RecordingAppHandle app;
    set_project_status(*state, app, "p1", ProjectState::Conflict, "Pull stopped");
    notify_user(app, "Docs: pull stopped on a conflict");
    EXPECT_EQ(app.notification_titles(), std::vector<std::string>{"Quenby Dade"});
    EXPECT_EQ(app.notifications(), std::vector<std::string>{"Docs: pull stopped on a conflict"});
    EXPECT_EQ(project_statuses(*state), (std::vector<ProjectStatus>{{"p1", ProjectState::Conflict, "Pull stopped"}}));
}

TEST(StatusReportDeathTest, PoisonedStatusLockEndsTheProgram) {
    // This style runs the test binary anew for the child instead of continuing from a bare fork,
    // so the poisoning below happens again there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto state = make_app_state({});
    RecordingAppHandle app;
    try {
        // The guard must be alive when the exception is thrown: its destruction during unwinding
        // is what poisons the lock.
        auto held = state->statuses.lock();
        throw std::runtime_error("dies holding the lock");
    } catch (const std::runtime_error&) {
    }
    // Any non-zero wait status passes, but standard error must hold just the line "status".
    EXPECT_EXIT(set_project_status(*state, app, "p1", ProjectState::Synced, ""), [](int status) { return status != 0; },
                "^status\n$");
}
