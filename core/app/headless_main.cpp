// quenby-dade-engine: the sync engine without a window. It keeps every folder
// linked in config.json in step with its repository until it is stopped.

#include <csignal>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "app/engine_startup.h"

namespace {
class ConsoleAppHandle : public AppHandle {
public:
    void emit_event(const std::string&, const nlohmann::json&) override {}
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
    PreparedEngine engine = prepare_engine(config_path);
    Outcome started = start_sync_worker(*engine.state, std::make_shared<ConsoleAppHandle>(), std::move(engine.receiver));
    if (!started.ok) {
        std::fprintf(stderr, "%s\n", started.text.c_str());
        return 1;
    }
    std::printf("Quenby Dade engine: syncing the folders linked in %s (Ctrl+C stops).\n", config_path.c_str());
    std::fflush(stdout);
    for (;;) pause();
}
