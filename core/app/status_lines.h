#pragma once
// The headless engine's account of its projects: one line for each change of
// a project's status, "<name>: <state>: <detail>" ("Docs: synced: Pushed;
// knowledge-base only").

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/records.h"

class StatusLines {
public:
    // Names the projects by id, the first of a repeated id winning; a status
    // for an id no project has is named by the id.
    explicit StatusLines(const std::vector<Project>& projects);

    // The line for `status`, or nothing when its state and detail are those of
    // the last status seen for its id. A detail of several lines comes as one.
    // Safe to call from any thread.
    std::optional<std::string> line_for(const ProjectStatus& status);

private:
    std::unordered_map<std::string, std::string> names_;
    std::mutex mutex_;
    std::unordered_map<std::string, ProjectStatus> last_;
};
