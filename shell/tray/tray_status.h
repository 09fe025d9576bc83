#pragma once
// One summary of every project's state, which the tray's first menu item and
// the icon's tooltip both say.

#include <string>
#include <vector>

#include "config/records.h"

// The summary of the statuses of `projects` (a status left behind by a
// removed project does not count). The worst news wins: conflicts, then
// projects that need attention (invalid, or pending for any reason but a
// skipped push), then a sync under way, then edits waiting to be pushed,
// else "All synced".
std::string tray_status_text(const std::vector<Project>& projects, const std::vector<ProjectStatus>& statuses);

// The product's name with the summary on the line beneath it.
std::string tray_tooltip(const std::string& status_text);
