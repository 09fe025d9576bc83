#pragma once
// An AppState over a given project list, for tests of the commands. Its
// worker channel has no receiver, so sends are dropped.

#include <memory>
#include <utility>
#include <vector>

#include "state/app_state.h"

inline std::unique_ptr<AppState> make_app_state(std::vector<Project> projects, std::string config_path = "") {
    auto channel = make_channel<SyncMsg>();
    Config config;
    config.projects = std::move(projects);
    return std::make_unique<AppState>(std::move(config_path), std::move(config), channel.first);
}
