/*
 * Feeds a fixed run of statuses to one StatusLines and compares what it prints for each. The
 * object remembers earlier statuses, so the order of the steps matters: the same status twice
 * running prints once.
 */
#include <gtest/gtest.h>

#include "app/status_lines.h"

TEST(StatusLines, OneLinePerChangeNamedByTheFirstProjectWithTheId) {
    StatusLines lines({Project{"p-docs", "Docs", "/d", "acme/docs", false, ""},
                       Project{"p-docs", "Shadow", "/s", "acme/shadow", false, ""},
                       Project{"p-wiki", "Wiki", "/w", "acme/wiki", false, ""}});
    struct Step {
        ProjectStatus status;
        const char* line;  // empty: nothing printed
    };
    // A new state or a new detail is enough for a line: "Pushed" to "Pulled" stays synced, and
    // synced to pending keeps "Pulled". Line breaks inside a detail become one space and trailing
    // ones vanish, an empty detail drops its colon, and an unknown id stands in for the name.
    const Step steps[] = {
        {{"p-docs", ProjectState::Syncing, "Committing"}, "Docs: syncing: Committing"},
        {{"p-docs", ProjectState::Syncing, "Committing"}, ""},
        {{"p-wiki", ProjectState::Syncing, "Committing"}, "Wiki: syncing: Committing"},
        {{"p-docs", ProjectState::Synced, "Pushed; knowledge-base only"}, "Docs: synced: Pushed; knowledge-base only"},
        {{"p-docs", ProjectState::Synced, "Pulled"}, "Docs: synced: Pulled"},
        {{"p-docs", ProjectState::Synced, "Pulled"}, ""},
        {{"p-docs", ProjectState::Pending, "Pulled"}, "Docs: pending: Pulled"},
        {{"p-wiki", ProjectState::Pending, "error: cannot pull with rebase\r\n\nhint: stash first\n"},
         "Wiki: pending: error: cannot pull with rebase hint: stash first"},
        {{"p-wiki", ProjectState::Synced, ""}, "Wiki: synced"},
        {{"p-gone", ProjectState::Invalid, "Folder is not a git repository"},
         "p-gone: invalid: Folder is not a git repository"},
    };
    for (const Step& step : steps) {
        std::optional<std::string> line = lines.line_for(step.status);
        EXPECT_EQ(line.value_or(""), step.line) << step.status.id << " " << step.status.detail;
    }
}
