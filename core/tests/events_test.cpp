/*
 * Sends each event through a recording handle and compares the names and payloads that arrive, in
 * the order of the calls. A second test pins the text of the project states, which is also what a
 * status event carries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_app_handle.h"
#include "state/events.h"

namespace {

// The page listens for these names; a typo here is an event nobody hears.
TEST(Events, EachEventGoesOutUnderItsNameWithItsPayload) {
    RecordingAppHandle app;
    emit_status(app, ProjectState::Conflict);
    emit_status_fetched(app);
    emit_history(app, "p-1");
    // The fired entries are JSON texts and have to go out as written: 1.10 must not turn into 1.1,
    // as it would if read as a number and printed again. Hence the check below compares the
    // payload's text, including the order of its keys.
    emit_triggers_fired(app, {"p-1", "cloud-1", "abc123", "/docs", {R"({"id":"t1","n":1.10})", "7"}});
    emit_desktop_auth_code(app, "code-42");
    emit_open_settings(app);

    EXPECT_EQ(app.event_names(), (std::vector<std::string>{"status", "status", "history", "triggers_fired",
                                                           "desktop-auth-code", "open-settings"}));
    std::vector<RecordingAppHandle::Event> events = app.events();
    EXPECT_EQ(events[0].payload, "conflict");
    EXPECT_EQ(events[1].payload, "fetched");
    EXPECT_EQ(events[2].payload, "p-1");
    EXPECT_EQ(events[3].payload_text, R"({"cloudProjectId":"cloud-1","commit":"abc123","fired":[{"id":"t1","n":1.10},7],)"
                                      R"("folder":"/docs","localProjectId":"p-1"})");
    EXPECT_EQ(events[4].payload, "code-42");
    // This event carries no data, and its payload is null rather than an empty string.
    EXPECT_TRUE(events[5].payload.is_null());
}

TEST(Events, EveryStateIsWrittenAsItsText) {
    struct Case {
        ProjectState state;
        const char* text;
    };
    const Case cases[] = {{ProjectState::Synced, "synced"},     {ProjectState::Syncing, "syncing"},
                          {ProjectState::Pending, "pending"},   {ProjectState::Conflict, "conflict"},
                          {ProjectState::Invalid, "invalid"}};
    for (const Case& c : cases) EXPECT_EQ(project_state_text(c.state), c.text);
}

}  // namespace
