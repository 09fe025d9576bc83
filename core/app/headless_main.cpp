// quenby-dade-engine: the sync engine without a window. It keeps every folder
// linked in config.json in step with its repository until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <memory>

#include <pthread.h>
#include <unistd.h>

#include "app/engine_command_line.h"
#include "app/engine_startup.h"
#include "app/status_lines.h"
#include "config/config_store.h"
#include "git/process_runner.h"
#include "sync/sync_worker.h"

namespace {
using namespace std::chrono_literals;

// How long a stop waits for the git run in progress. A run still going
// afterwards finishes on its own: it does not depend on us.
constexpr auto kStopWait = 10s;

void print_line(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class ConsoleAppHandle : public AppHandle {
public:
    explicit ConsoleAppHandle(const std::vector<Project>& projects) : status_lines_(projects) {}

    void emit_event(const std::string&, const nlohmann::json&) override {}
    void emit_event_json(const std::string&, const std::string&) override {}
    // Without a panel, these lines are how the user sees the folders sync.
    void project_status_set(const ProjectStatus& status) override {
        if (auto line = status_lines_.line_for(status)) print_line(*line);
    }
    void show_notification(const std::string& title, const std::string& body) override {
        print_line(title + ": " + body);
    }
    // Without a desktop session of its own the engine never registers itself at login.
    void set_launch_at_login(bool) override {}

private:
    // Nothing here changes the projects once loaded: their names hold for the run.
    StatusLines status_lines_;
};
}  // namespace

int main(int argc, char** argv) {
    if (std::optional<int> answered = answer_engine_command_line(argc, argv)) return *answered;
    // Blocked before any thread starts, so every thread inherits the mask and
    // only the wait below takes them; children get the default mask back.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::string folder = app_config_folder();
    if (folder.empty()) {
        std::fprintf(stderr, "config dir\n");
        return 1;
    }
    std::string config_path = folder + "/config.json";
    // The engine then runs on the defaults, watching nothing; without a word
    // the user would wait for syncs that never come.
    if (auto notice = config_unreadable_notice(config_path)) std::fprintf(stderr, "%s\n", notice->c_str());
    PreparedEngine engine = prepare_engine(config_path);
    const std::vector<Project> projects = engine.state->config.lock()->projects;
    const size_t watched = collect_project_folders(projects).size();
    auto app = std::make_shared<ConsoleAppHandle>(projects);
    report_startup_push_failures(*engine.state, *app, engine.push_failures);
    report_startup_notices(*engine.state, *app, engine.notices);
    auto started = start_sync_worker(*engine.state, app, std::move(engine.receiver));
    if (!started.ok()) {
        std::fprintf(stderr, "%s\n", started.error.c_str());
        return 1;
    }
    std::printf("Quenby Dade engine: watching %zu folder%s linked in %s (Ctrl+C stops).\n", watched,
                watched == 1 ? "" : "s", config_path.c_str());
    std::fflush(stdout);

    int signal = 0;
    while (sigwait(&stop_signals, &signal) != 0) {
    }
    std::printf("Quenby Dade engine: stopping.\n");
    std::fflush(stdout);
    stop_starting_processes();
    auto deadline = std::chrono::steady_clock::now() + kStopWait;
    bool joined = (*started.value)->stop(kStopWait);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    bool idle = wait_for_running_processes(std::max(left, std::chrono::milliseconds(0)));
    if (!idle) leave_time_limit_keeper();
    std::printf(joined && idle ? "Quenby Dade engine: stopped.\n"
                               : "Quenby Dade engine: stopped; a git run still in progress finishes on its own "
                                 "or is stopped at its time limit.\n");
    std::fflush(stdout);
    // Threads that did not end in time still use the engine's state, so it is
    // not torn down around them.
    _exit(0);
}
