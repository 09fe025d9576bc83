/*
 * Boils the project states down to one line of text. A single pass over the statuses counts
 * conflicts and projects needing attention and notes whether one is syncing or waiting; the order
 * of the tests after the loop then decides which finding is told.
 */
#include "tray/tray_status.h"

#include <unordered_set>

#include "base/build_constants.h"
#include "state/status_report.h"

namespace {
bool push_was_skipped(const ProjectStatus& status) {
    return status.detail.starts_with(kPushSkippedDetail);
}

// The singular is a whole phrase, the plural only a tail with its own leading space: 1 gives "1
// project has a conflict", 3 gives "3 projects have conflicts".
std::string counted(std::size_t n, const char* one, const char* many) {
    return n == 1 ? std::string(one) : std::to_string(n) + many;
}
}  // namespace

std::string tray_status_text(const std::vector<Project>& projects, const std::vector<ProjectStatus>& statuses) {
    std::unordered_set<std::string> ids;
    for (const Project& project : projects) ids.insert(project.id);
    std::size_t conflicts = 0, attention = 0;
    bool syncing = false, waiting = false;
    for (const ProjectStatus& status : statuses) {
        if (!ids.count(status.id)) continue;
        switch (status.state) {
            case ProjectState::Conflict: ++conflicts; break;
            case ProjectState::Invalid: ++attention; break;
            // A pull that failed, or a pull undone at start, is for the user
            // to look at; a push that did not go through is retried.
            case ProjectState::Pending:
                if (push_was_skipped(status))
                    waiting = true;
                else
                    ++attention;
                break;
            case ProjectState::Syncing: syncing = true; break;
            // A synced project may still carry a skipped push in its detail; the "or" keeps a true
            // set by an earlier project.
            case ProjectState::Synced: waiting = waiting || push_was_skipped(status); break;
        }
    }
    if (conflicts > 0) return counted(conflicts, "1 project has a conflict", " projects have conflicts");
    if (attention > 0) return counted(attention, "1 project needs attention", " projects need attention");
    if (syncing) return "Syncing\u2026";
    if (waiting) return "Edits waiting to be pushed";
    return "All synced";
}

std::string tray_tooltip(const std::string& status_text) { return std::string(kProductName) + "\n" + status_text; }
