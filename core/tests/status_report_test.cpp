#include <gtest/gtest.h>

#include "app_state_fixture.h"
#include "recording_app_handle.h"
#include "status_report.h"

namespace {

std::unique_ptr<AppState> linked_state() {
    return make_app_state({Project{"p", "Docs", "/docs/p", "acme/docs", false, ""}});
}

TEST(StatusReport, StartsEmptyAndStoresAnyId) {
    auto owned = linked_state();
    AppState& state = *owned;
    RecordingAppHandle app;
    EXPECT_TRUE(project_statuses(state).empty()) << "linked projects have no status until one is set";

    set_project_status(state, app, "ghost", "invalid", "");
    EXPECT_EQ(project_statuses(state), (std::vector<ProjectStatus>{{"ghost", "invalid", ""}}));
}

TEST(StatusReport, SecondCallReplacesTheEntryAndEventsFollowCallOrder) {
    auto owned = linked_state();
    AppState& state = *owned;
    RecordingAppHandle app;
    set_project_status(state, app, "p", "syncing", "Committing 2 files");
    set_project_status(state, app, "p", "synced", "");

    EXPECT_EQ(project_statuses(state), (std::vector<ProjectStatus>{{"p", "synced", ""}}));
    std::vector<RecordingAppHandle::Event> events = app.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "status");
    EXPECT_EQ(events[0].payload, "syncing");
    EXPECT_EQ(events[1].name, "status");
    EXPECT_EQ(events[1].payload, "synced");
}

// The panel reloads statuses when it sees the event, so the event must come
// after the entry is stored and with the lock free (a held lock deadlocks here).
class ReloadingHandle : public RecordingAppHandle {
public:
    explicit ReloadingHandle(AppState& state) : state_(state) {}
    void emit_event(const std::string& event, const nlohmann::json& payload) override {
        seen = project_statuses(state_);
        RecordingAppHandle::emit_event(event, payload);
    }
    std::vector<ProjectStatus> seen;

private:
    AppState& state_;
};

TEST(StatusReport, EventFollowsTheStoredEntryWithTheLockReleased) {
    auto owned = linked_state();
    AppState& state = *owned;
    ReloadingHandle app(state);
    set_project_status(state, app, "p", "pending", "Waiting");
    EXPECT_EQ(app.seen, (std::vector<ProjectStatus>{{"p", "pending", "Waiting"}}));
}

TEST(StatusReport, NotificationCarriesTheProductTitle) {
    RecordingAppHandle app;
    notify_user(app, "Pull stopped on a conflict");
    EXPECT_EQ(app.notification_titles(), std::vector<std::string>{"Quenby Dade"});
    EXPECT_EQ(app.notifications(), std::vector<std::string>{"Pull stopped on a conflict"});
}

}  // namespace
