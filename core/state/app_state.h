#pragma once
// State shared by the commands, the tray, start-up and the sync worker.
// Lock order: `config` first; then at most one of `tx`, `statuses`, git_author.
// `failure_notices` and `missing_folders` are held alone, for a look and a
// change, never while git runs or a status is set.

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/locked.h"
#include "base/paths.h"
#include "config/records.h"
#include "state/failure_notices.h"
#include "state/sync_msg.h"

struct AppState {
    AppState(std::string path, Config loaded, SyncSender sender)
        : config_path(std::move(path)), config("config", std::move(loaded)), tx("tx", std::move(sender)) {}

    const std::string config_path;
    Locked<Config> config;
    Locked<std::unordered_map<std::string, ProjectStatus>> statuses{"status"};
    Locked<SyncSender> tx;
    // Reached from the worker and from the command thread (sync_now, link_folder).
    Locked<FailureNotices> failure_notices{"failure notices"};
    // Linked folders found gone, each with the status its project had before
    // (nothing when that was not known), until they are back.
    Locked<std::map<std::string, std::optional<ProjectStatus>, PathLess>> missing_folders{"missing folders"};
};
