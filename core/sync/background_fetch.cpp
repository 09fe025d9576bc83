#include "sync/background_fetch.h"

#include "git/git_request.h"
#include "git/process_runner.h"
#include "state/events.h"

std::atomic<bool>& fetch_running() {
    static std::atomic<bool> running{false};
    return running;
}

void background_fetch_all(AppHandle& app, const std::vector<std::string>& folders, const std::atomic<bool>* stop) {
    for (const auto& folder : folders) {
        if (stop && stop->load()) break;
        // Plain git, no author options: a fetch makes no commit. Git's own
        // upkeep is left to the commits and pulls; once a minute it would
        // cost another process for nothing.
        run_process(git_request(folder, {"fetch", "--quiet", "--prune", "--no-auto-maintenance"}));
    }
    fetch_running().store(false);
    fetch_running().notify_all();
    // The page reloads on this, so it refreshes at least once a minute.
    emit_status_fetched(app);
}
