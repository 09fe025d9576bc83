/*
 * Turns a run of project statuses into printable lines and drops repeats. The name table is filled
 * once by the constructor and only read afterwards, so the lock guards just the last status kept
 * for each id.
 */
#include "app/status_lines.h"

#include "base/text_util.h"

StatusLines::StatusLines(const std::vector<Project>& projects) {
    for (const Project& project : projects) names_.emplace(project.id, project.name);
}

std::optional<std::string> StatusLines::line_for(const ProjectStatus& status) {
    {
        std::lock_guard lock(mutex_);
        // The first status of an id is inserted here and always yields a line.
        auto [last, added] = last_.try_emplace(status.id, status);
        if (!added) {
            if (last->second == status) return std::nullopt;
            last->second = status;
        }
    }
    auto name = names_.find(status.id);
    std::string line = (name != names_.end() ? name->second : status.id) + ": ";
    line += project_state_text(status.state);
    // Git's texts may hold several lines; a terminal line must not break.
    const std::string detail = one_line(status.detail);
    if (!detail.empty()) line += ": " + detail;
    return line;
}
