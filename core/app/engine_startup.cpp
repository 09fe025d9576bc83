#include "app/engine_startup.h"

#include <cstdlib>
#include <system_error>
#include <thread>

#include "config/config_store.h"
#include "git/git_author.h"
#include "git/git_runner.h"
#include "repo/os_metadata_ignore.h"
#include "sync/sync_worker.h"

namespace {
constexpr const char* kAppIdentifier = "dev.quenbydocs.desktop";
}

std::string app_config_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        return {};
    }
    return base + "/" + kAppIdentifier;
}

PreparedEngine prepare_engine(const std::string& config_path) {
    Config config = load_config(config_path);
    set_git_author(config.preferences.owner_name, config.preferences.owner_email);

    auto [start_sender, receiver] = make_channel<SyncMsg>();
    for (const Project& project : config.projects) {
        if (project.folder.empty()) continue;
        run_git(project.folder,
                {"restore", "--source=HEAD", "--worktree", "--staged", "--", ".quenby/_history.json"});
        ensure_os_metadata_gitignore(project.folder);
        start_sender.send(Watch{project.folder});
    }
    SyncSender state_sender = start_sender;
    auto state = std::make_unique<AppState>(config_path, std::move(config), std::move(state_sender));
    // start_sender goes out of scope here, so the state's sender is the only one left.
    return {std::move(state), std::move(receiver)};
}

Outcome start_sync_worker(AppState& state, std::shared_ptr<AppHandle> app, SyncReceiver receiver) {
    try {
        std::thread([&state, app = std::move(app), rx = std::move(receiver)]() mutable {
            sync_worker_thread_entry(state, std::move(app), std::move(rx));
        }).detach();
    } catch (const std::system_error&) {
        return Outcome::failure("failed to spawn thread");
    }
    return Outcome::success("");
}
