/*
 * Feeds lists of project statuses to tray_status_text and checks the one line it picks for them,
 * then checks how tray_tooltip wraps such a line. The expected ranking, highest first, is
 * conflict, needs attention, syncing, edits waiting to be pushed, all synced.
 */
#include <gtest/gtest.h>

#include "tray/tray_status.h"

namespace {
TEST(TrayStatus, TheWorstNewsOfTheLinkedProjectsWins) {
    std::vector<Project> projects;
    for (const char* id : {"a", "b", "c"}) projects.push_back(Project{id, id, std::string("/") + id, "", false, ""});
    const ProjectStatus synced{"a", ProjectState::Synced, "Pushed; knowledge-base only"};
    const ProjectStatus syncing{"a", ProjectState::Syncing, "Committing"};
    // Same Pending state as pull_failed below, yet the two expect different texts, so the message
    // has to tell them apart.
    const ProjectStatus push_failed{"a", ProjectState::Pending, "Committed (push skipped): remote: protected branch"};
    // Synced by state, but the skipped push in its message must still count as waiting.
    const ProjectStatus push_failed_before{"a", ProjectState::Synced, "Committed (push skipped); knowledge-base only"};
    const ProjectStatus pull_failed{"b", ProjectState::Pending, "fatal: unable to access 'https://github.com/'"};
    const ProjectStatus invalid{"c", ProjectState::Invalid, "Folder is not a git repository"};
    // Takes the status by value, so the shared samples keep their own ids.
    auto as = [](ProjectStatus status, const char* id) {
        status.id = id;
        return status;
    };
    const ProjectStatus conflict{"b", ProjectState::Conflict, "CONFLICT (content)"};
    struct Case {
        const char* name;
        std::vector<ProjectStatus> statuses;
        const char* text;
    };
    // Counts cover the winning rank only: syncing, pull_failed and invalid give 2 projects, as
    // syncing is left out. The id "gone" matches no project, so even its conflict is ignored.
    const Case cases[] = {
        {"nothing reported yet", {}, "All synced"},
        {"all synced", {synced, as(synced, "b")}, "All synced"},
        {"one syncing", {synced, as(syncing, "b")}, "Syncing\u2026"},
        {"a push that waits", {push_failed, as(synced, "b")}, "Edits waiting to be pushed"},
        {"a push skipped while reported synced", {push_failed_before}, "Edits waiting to be pushed"},
        {"syncing outranks waiting", {push_failed, as(syncing, "b")}, "Syncing\u2026"},
        {"a failed pull needs attention", {push_failed, pull_failed}, "1 project needs attention"},
        {"invalid and a failed pull", {syncing, pull_failed, invalid}, "2 projects need attention"},
        {"one conflict outranks everything", {syncing, conflict, invalid}, "1 project has a conflict"},
        {"conflicts counted", {as(conflict, "a"), conflict, invalid}, "2 projects have conflicts"},
        {"a removed project's status does not count", {synced, as(conflict, "gone"), as(invalid, "gone")}, "All synced"},
    };
    for (const Case& c : cases) EXPECT_EQ(tray_status_text(projects, c.statuses), c.text) << c.name;
    EXPECT_EQ(tray_tooltip("All synced"), "Quenby Dade\nAll synced");
}
}  // namespace
