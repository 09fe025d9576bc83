// One commit cycle of a burst of edits against the plain loop
// "git add -A && git commit -q && git push -q" on an identical copy of the
// same generated repository, interleaved in one run. CPU counts this process
// and every child it waited for (git, the script, the loop's shell). The
// cycle's Node.js script run is measured alone as well and reported apart.
// The cycle includes the worker's check for a rebase or merge in progress.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include "git/cli_runner.h"
#include "git/git_author.h"
#include "git/process_runner.h"
#include "git/unfinished_operation.h"
#include "state/app_handle.h"
#include "state/app_state.h"
#include "sync/commit_cycle.h"

namespace {
using Clock = std::chrono::steady_clock;

class SilentAppHandle : public AppHandle {
public:
    void emit_event(const std::string&, const nlohmann::json&) override {}
    void emit_event_json(const std::string&, const std::string&) override {}
    void show_notification(const std::string&, const std::string&) override {}
    void set_launch_at_login(bool) override {}
};

struct Cost {
    double cpu = 0;   // seconds, user + system
    double wall = 0;  // seconds
};

double cpu_seconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

template <class F>
Cost measure(F&& work) {
    double cpu = cpu_seconds();
    auto start = Clock::now();
    work();
    return {cpu_seconds() - cpu, std::chrono::duration<double>(Clock::now() - start).count()};
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "commit_burst: %s\n", what.c_str());
    std::exit(1);
}

void run(const std::string& folder, const std::vector<std::string>& args) {
    ProcessResult result = run_process({args[0], {args.begin() + 1, args.end()}, folder, {}});
    if (!result.succeeded()) fail(args[0] + " " + args[1] + ": " + combined_output(result));
}

void write_file(const std::string& path, const std::string& content, bool append = false) {
    std::ofstream out(path, append ? std::ios::app : std::ios::trunc);
    out << content;
    if (!out) fail("cannot write " + path);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Repository {
    std::string engine, loop;
    std::vector<std::string> pages;  // relative
};

// A remote with `files` Markdown pages in 400 folders (fewer for small
// repositories) and the script's folder seeded, copied, and each cloned.
Repository generate(const std::string& root, int files) {
    const int folders = std::max(1, std::min(400, files / 50));
    run(root, {"git", "init", "-q", "--bare", "-b", "main", "remote.git"});
    run(root, {"git", "init", "-q", "-b", "main", "seed"});
    const std::string seed = root + "/seed";
    Repository repo;
    for (int i = 0; i < files; ++i) {
        std::string dir = "section-" + std::to_string(i % folders);
        if (i < folders) QDir().mkpath(QString::fromStdString(seed + "/" + dir));
        std::string page = dir + "/page-" + std::to_string(i) + ".md";
        write_file(seed + "/" + page, "# Page " + std::to_string(i) + "\n\nOwner: ann\n\nSome text of the page.\n");
        repo.pages.push_back(page);
    }
    QDir().mkpath(QString::fromStdString(seed + "/.quenby"));
    write_file(seed + "/.quenby/triggers.json", R"([{"id":"owner","match":"Owner: bob"}])");
    if (!run_cli({"seed-snapshot", seed}).ok) fail("seed-snapshot failed");
    run(seed, {"git", "add", "-A"});
    run(seed, {"git", "commit", "-q", "-m", "seed"});
    run(seed, {"git", "remote", "add", "origin", root + "/remote.git"});
    run(seed, {"git", "push", "-q", "-u", "origin", "main"});
    // Each side pushes to a remote of its own, identical at the start.
    run(root, {"git", "clone", "-q", "--bare", root + "/remote.git", "remote-loop.git"});
    run(root, {"git", "clone", "-q", root + "/remote.git", "engine"});
    run(root, {"git", "clone", "-q", root + "/remote-loop.git", "loop"});
    repo.engine = root + "/engine";
    repo.loop = root + "/loop";
    // The first status of a fresh clone refreshes its whole index; neither side pays for that below.
    run(repo.engine, {"git", "status", "--porcelain"});
    run(repo.loop, {"git", "status", "--porcelain"});
    return repo;
}

void bench(const std::string& root, int files, int touched, int rounds, Repository& repo, int& edit_no) {
    std::vector<double> cycle_cpu, cycle_wall, script_cpu, script_wall, loop_cpu, loop_wall, touch_wall;
    auto channel = make_channel<SyncMsg>();
    AppState state(root + "/config.json", Config{}, channel.first);
    SilentAppHandle app;
    SelfWrites self_writes;
    const Project project{"p", "Bench", repo.engine, "acme/bench", false, ""};
    const size_t step = repo.pages.size() / static_cast<size_t>(touched);

    for (int r = 0; r < rounds; ++r) {
        ++edit_no;
        std::vector<std::string> batch, markdown;
        auto touch_start = Clock::now();
        for (int i = 0; i < touched; ++i) {
            const std::string& page = repo.pages[static_cast<size_t>(i) * step];
            write_file(repo.engine + "/" + page, "Edit " + std::to_string(edit_no) + "\n", true);
            batch.push_back(repo.engine + "/" + page);
            markdown.push_back(page);
        }
        touch_wall.push_back(std::chrono::duration<double>(Clock::now() - touch_start).count());
        for (int i = 0; i < touched; ++i)
            write_file(repo.loop + "/" + repo.pages[static_cast<size_t>(i) * step], "Edit " + std::to_string(edit_no) + "\n", true);

        std::string joined;
        for (const auto& m : markdown) joined += (joined.empty() ? "" : ",") + m;
        Cost script = measure([&] {
            if (!run_cli({"evaluate-project", "--root", repo.engine, "--paths", joined, "--commit", ""}).ok)
                fail("the script failed");
        });
        // The worker asks the same before every cycle.
        Cost cycle = measure([&] {
            if (has_unfinished_operation(repo.engine)) fail("the folder looks mid-rebase");
            run_commit_cycle(state, app, project, batch, self_writes);
        });
        std::string detail = (*state.statuses.lock())[project.id].detail;
        if (!detail.starts_with("Pushed")) fail("the cycle ended with: " + detail);
        Cost loop = measure([&] { run(repo.loop, {"sh", "-c", "git add -A && git commit -q -m edit && git push -q"}); });

        cycle_cpu.push_back(cycle.cpu);
        cycle_wall.push_back(cycle.wall);
        script_cpu.push_back(script.cpu);
        script_wall.push_back(script.wall);
        loop_cpu.push_back(loop.cpu);
        loop_wall.push_back(loop.wall);
    }
    double cc = median(cycle_cpu), cw = median(cycle_wall), sc = median(script_cpu), sw = median(script_wall);
    double lc = median(loop_cpu), lw = median(loop_wall);
    std::printf("%6d files, %4d touched: cycle cpu %.3fs wall %.3fs | script alone cpu %.3fs wall %.3fs | loop cpu %.3fs "
                "wall %.3fs\n",
                files, touched, cc, cw, sc, sw, lc, lw);
    std::printf("%27s without the script: cpu ratio %.2f, wall ratio %.2f   (with it: cpu %.2f, wall %.2f)\n", "",
                (cc - sc) / lc, (cw - sw) / lw, cc / lc, cw / lw);
    if (touched > 1)
        std::printf("%27s writing the %d files took %.1f ms: a burst that long is drained in two worker turns\n"
                    "%27s (two commits) when a drain falls inside it, about %.1f%% of such bursts at one turn a second\n",
                    "", touched, median(touch_wall) * 1000, "", std::min(100.0, median(touch_wall) * 100));
}
}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [ROUNDS >= 1]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) fail("no temporary folder");
    const std::string root = dir.path().toStdString();
    // Our own git setup, so the user's configuration and hooks play no part.
    setenv("HOME", root.c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    setenv("QUENBY_REWRITE_CLI", QUENBY_CLI_SCRIPT, 1);
    write_file(root + "/.gitconfig", "[user]\n\tname = Bench\n\temail = bench@example.invalid\n");
    set_git_author("Bench", "bench@example.invalid");

    std::printf("commit_burst: medians of %d rounds; goals without the script: 1000 touched <= 1.5x cpu and wall, "
                "1 touched <= 1.3x cpu\n", rounds);
    for (int files : {20000, 2000}) {
        std::string folder = root + "/repo-" + std::to_string(files);
        QDir().mkpath(QString::fromStdString(folder));
        Repository repo = generate(folder, files);
        int edit_no = 0;
        for (int touched : {1000, 1}) bench(folder, files, touched, rounds, repo, edit_no);
    }
    return 0;
}
