// Start-up time (to the tray icon, to the page drawn), memory with the panel
// shown and idle CPU with the panel hidden: the tray program, with no linked
// folder and with ten, against a minimal Qt tray + web view program started
// the same way on the same private desktop. Prints each figure as a ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QDirIterator>

#include <unistd.h>

#include "child_process.h"
#include "config/config_store.h"
#include "git_sandbox.h"
#include "shell_fixture.h"
#include "text_file.h"

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Figures {
    double tray_s = -1, page_s = -1;
    double rss_mib = 0, pss_mib = 0;
    double idle_cpu_s = -1;
};

std::vector<pid_t> process_tree(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QString name = QFileInfo(it.next()).fileName();
        bool number = false;
        pid_t pid = name.toInt(&number);
        if (!number) continue;
        std::string stat = read_text_file("/proc/" + name.toStdString() + "/stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        children[parent].push_back(pid);
    }
    std::vector<pid_t> tree = {root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (pid_t child : children[tree[i]]) tree.push_back(child);
    return tree;
}

double kib_field(const std::string& text, const std::string& key) {
    auto at = text.find(key);
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + key.size());
}

void measure_memory(pid_t root, Figures& figures) {
    for (pid_t pid : process_tree(root)) {
        const std::string base = "/proc/" + std::to_string(pid);
        figures.rss_mib += kib_field(read_text_file(base + "/status"), "VmRSS:") / 1024;
        figures.pss_mib += kib_field(read_text_file(base + "/smaps_rollup"), "Pss:") / 1024;
    }
}

double cpu_seconds(pid_t root) {
    double ticks = 0;
    for (pid_t pid : process_tree(root)) {
        std::string stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::vector<std::string> fields;
        std::string field;
        while (rest >> field) fields.push_back(field);
        if (fields.size() > 12) ticks += std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
        // Children that ended and were waited for (git, the script) count too.
        if (fields.size() > 14) ticks += std::atof(fields[13].c_str()) + std::atof(fields[14].c_str());
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The tray icon's window is icon-sized; every other mapped one is the panel.
bool is_tray_icon_window(const ShellFixture& desktop, const std::string& id) {
    const auto shell = desktop.run({"xdotool", "getwindowgeometry", "--shell", id});
    if (!shell) return false;
    const auto width = shell->find("WIDTH=");
    return width != std::string::npos && std::atoi(shell->c_str() + width + 6) <= 64;
}

// Seconds from `start` until the log holds `mark`; -1 after the timeout.
double wait_for_mark(const std::string& log, const std::string& mark, Clock::time_point start) {
    while (Clock::now() - start < 60s) {
        if (read_text_file(log).find(mark) != std::string::npos)
            return std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_for(2ms);
    }
    return -1;
}

// The page counts as drawn when its load finishes, as the program and the
// baseline both mark it.
Figures measure(const ShellFixture& desktop, const std::string& program, const std::string& name, bool memory,
                bool idle, std::chrono::seconds idle_window, std::chrono::seconds settle = 1s) {
    static int runs = 0;
    const std::string log = desktop.path(name + "-" + std::to_string(++runs) + ".log");
    Figures figures;
    const auto start = Clock::now();
    ChildProcess process({{program},
                          log,
                          {{"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"},
                           {"QT_LOGGING_RULES", "qt.webenginecontext.info=false;quenby.shell.startup.info=true"}},
                          false});
    figures.tray_s = wait_for_mark(log, "tray icon shown", start);
    figures.page_s = wait_for_mark(log, "page loaded", start);
    if (figures.page_s < 0) std::fprintf(stderr, "%s: no page load mark; log:\n%s\n", name.c_str(), read_text_file(log).c_str());
    if (memory || idle) {
        // The web engine's helper processes settle after the load.
        std::this_thread::sleep_for(2s);
        measure_memory(process.pid(), figures);
    }
    if (idle) {
        // Hidden the way a user closes it: a window manager's close request.
        if (auto ids = desktop.run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(process.pid()),
                                    "--name", "."})) {
            std::istringstream lines(*ids);
            std::string id;
            while (std::getline(lines, id))
                if (!is_tray_icon_window(desktop, id)) desktop.run({QUENBY_CLOSE_REQUEST, id});
        }
        std::this_thread::sleep_for(settle);
        const double before = cpu_seconds(process.pid());
        std::this_thread::sleep_for(idle_window);
        figures.idle_cpu_s = cpu_seconds(process.pid()) - before;
    }
    process.stop();
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void report(const char* what, double ours, double baseline, double goal) {
    std::printf("%-44s %9.3f vs %9.3f  ratio %.2f (goal <= %.2f)\n", what, ours, baseline,
                baseline > 0 ? ours / baseline : -1, goal);
}
}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    const auto idle_window = std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 20);
    // The idle cost per minute is a few hundredths of a second, near the 10 ms
    // tick of the kernel's CPU counts: several minutes make it one figure.
    const int idle_minutes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    GitSandbox git;
    ShellFixture desktop;
    if (!desktop.failure().empty()) {
        std::fprintf(stderr, "desktop: %s\n", desktop.failure().c_str());
        return 1;
    }
    const std::string config_folder = desktop.path("config/dev.quenbydocs.desktop");
    QDir().mkpath(QString::fromStdString(config_folder));
    Config empty;
    empty.preferences.run_on_startup = false;
    Config ten = empty;
    for (int i = 0; i < 10; ++i) {
        const std::string slug = "acme/docs" + std::to_string(i);
        git.make_remote(slug);
        const std::string folder = git.clone(slug, "docs" + std::to_string(i));
        ten.projects.push_back({"p" + std::to_string(i), "Docs " + std::to_string(i), folder, slug, false, ""});
    }

    struct Series {
        std::vector<double> tray, page, rss, pss;
        Figures idle;
    };
    std::map<std::string, Series> series;
    // Memory is a median too: one sample may catch a helper process still starting.
    constexpr int kMemoryStarts = 3;
    auto run_one = [&](const std::string& name, const std::string& program, const Config* config, bool memory,
                       bool idle) {
        if (config) save_config(config_folder + "/config.json", *config);
        // Idle once the page has settled after its load, as below.
        Figures f = measure(desktop, program, name, memory, idle, idle_window, idle ? 15s : 1s);
        series[name].tray.push_back(f.tray_s);
        series[name].page.push_back(f.page_s);
        if (memory || idle) series[name].rss.push_back(f.rss_mib), series[name].pss.push_back(f.pss_mib);
        if (idle) series[name].idle = f;
    };
    for (int i = 0; i < repeats; ++i) {
        const bool idle = i == 0, memory = i < kMemoryStarts;
        run_one("baseline", QUENBY_MINIMAL_TRAY, nullptr, memory, idle);
        run_one("no folder", QUENBY_PROGRAM, &empty, memory, idle);
        run_one("ten folders", QUENBY_PROGRAM, &ten, false, false);
    }

    const Series& base = series["baseline"];
    std::printf("tray program vs minimal Qt tray + web view, median of %d starts, Xvfb + trayer\n", repeats);
    for (const char* name : {"no folder", "ten folders"}) {
        const Series& s = series[name];
        report((std::string("start to tray icon, s (") + name + ")").c_str(), median(s.tray), median(base.tray), 1.25);
        report((std::string("start to page drawn, s (") + name + ")").c_str(), median(s.page), median(base.page), 1.3);
    }
    const Series& ours = series["no folder"];
    report("RSS of the process tree, panel shown, MiB", median(ours.rss), median(base.rss), 1.2);
    report("PSS of the process tree, panel shown, MiB", median(ours.pss), median(base.pss), 1.2);
    report(("idle CPU, panel hidden, s over " + std::to_string(idle_window.count()) + " s").c_str(),
           ours.idle.idle_cpu_s, base.idle.idle_cpu_s, 1.5);

    // Idle minutes with one linked folder, once the page has settled after
    // its load (its first ten seconds cost more than the minutes after): the
    // background fetch and the page's reload after its "fetched" each come
    // once a minute.
    Config one = empty;
    one.projects = {ten.projects.front()};
    save_config(config_folder + "/config.json", one);
    const auto minutes = std::chrono::seconds(60 * idle_minutes);
    const double minute_ours =
        measure(desktop, QUENBY_PROGRAM, "one folder", false, true, minutes, 15s).idle_cpu_s / idle_minutes;
    const double minute_base =
        measure(desktop, QUENBY_MINIMAL_TRAY, "baseline", false, true, minutes, 15s).idle_cpu_s / idle_minutes;
    std::printf("idle CPU a minute (over %d min), panel hidden, one linked folder: %.3f s vs %.3f s, ratio %.2f; "
                "ours absolute %.3f s, the program's own share %.3f s (goal <= 0.050 s)\n",
                idle_minutes, minute_ours, minute_base, minute_base > 0 ? minute_ours / minute_base : -1, minute_ours,
                minute_ours - minute_base);
    return 0;
}
