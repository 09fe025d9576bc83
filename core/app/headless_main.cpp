// quenby-dade-engine: the sync engine without a window. It keeps every folder
// linked in config.json in step with its repository until it is stopped.

#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "app/engine_startup.h"
#include "config/config_store.h"
#include "sync/sync_worker.h"

namespace {
class ConsoleAppHandle : public AppHandle {
public:
    void emit_event(const std::string&, const nlohmann::json&) override {}
    void emit_event_json(const std::string&, const std::string&) override {}
    void show_notification(const std::string& title, const std::string& body) override {
        std::printf("%s: %s\n", title.c_str(), body.c_str());
        std::fflush(stdout);
    }
    // Without a desktop session of its own the engine never registers itself at login.
    void set_launch_at_login(bool) override {}
};
}  // namespace

int main() {
    std::string folder = app_config_folder();
    if (folder.empty()) {
        std::fprintf(stderr, "config dir\n");
        return 1;
    }
    std::string config_path = folder + "/config.json";
    // The engine then runs on the defaults, watching nothing; without a word
    // the user would wait for syncs that never come.
    if (auto why = config_unreadable_reason(config_path))
        std::fprintf(stderr, "Could not read %s (%s); it will be kept aside as %s.unreadable at the first save.\n",
                     config_path.c_str(), why->c_str(), config_path.c_str());
    PreparedEngine engine = prepare_engine(config_path);
    const size_t watched = collect_project_folders(engine.state->config.lock()->projects).size();
    Outcome started = start_sync_worker(*engine.state, std::make_shared<ConsoleAppHandle>(), std::move(engine.receiver));
    if (!started.ok) {
        std::fprintf(stderr, "%s\n", started.text.c_str());
        return 1;
    }
    std::printf("Quenby Dade engine: watching %zu folder%s linked in %s (Ctrl+C stops).\n", watched,
                watched == 1 ? "" : "s", config_path.c_str());
    std::fflush(stdout);
    for (;;) pause();
}
