#pragma once
// State shared by the commands, the tray, start-up and the sync worker.
// Lock order: `config` first; then at most one of `tx`, `statuses`, git_author.

#include <string>
#include <unordered_map>
#include <utility>

#include "base/locked.h"
#include "config/records.h"
#include "state/sync_msg.h"

struct AppState {
    AppState(std::string path, Config loaded, SyncSender sender)
        : config_path(std::move(path)), config("config", std::move(loaded)), tx("tx", std::move(sender)) {}

    const std::string config_path;
    Locked<Config> config;
    Locked<std::unordered_map<std::string, ProjectStatus>> statuses{"status"};
    Locked<SyncSender> tx;
};
