// The engine's whole road for one edit and for a burst of edits (the real
// watcher, the worker's 30 s quiet time, the commit cycle with the Node.js
// script, the push), against two baselines on an identical copy of the same
// generated repository, side by side in one run:
// - the floor: one run of the script on the same paths, then the plain loop
//   "git add -A && git commit -q && git push -q";
// - the loop alone, against the engine with the script's share set apart.
// Our wall runs from the end of the quiet time to the commit on the remote;
// CPU counts this process (the worker and the watcher) and every child it
// waited for, from the moment the first path fell due. The edits are made
// with `sed -i`, which writes a temporary file beside each page and renames it
// over the page. Rounds are placed clear of the worker's background fetch,
// which runs once a minute; a round the fetch fell into is run again.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include "git/cli_runner.h"
#include "git/git_author.h"
#include "git/process_runner.h"
#include "state/app_handle.h"
#include "state/app_state.h"
#include "sync/sync_worker.h"

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kQuiet = 30s;

// What the worker reports: each stored status but "syncing", and each fetch.
class BenchHandle : public AppHandle {
public:
    struct Report {
        Clock::time_point at;
        ProjectStatus status;
    };
    void emit_event(const std::string& event, const nlohmann::json& payload) override {
        if (event != "status" || payload != "fetched") return;
        std::lock_guard lock(mutex_);
        fetched_.push_back(Clock::now());
        changed_.notify_all();
    }
    void project_status_set(const ProjectStatus& status) override {
        std::lock_guard lock(mutex_);
        if (status.state == ProjectState::Syncing) ++cycles_;
        else reports_.push_back({Clock::now(), status});
        changed_.notify_all();
    }
    void show_notification(const std::string&, const std::string&) override {}
    void set_launch_at_login(bool) override {}

    size_t reports() {
        std::lock_guard lock(mutex_);
        return reports_.size();
    }
    size_t cycles() {
        std::lock_guard lock(mutex_);
        return cycles_;
    }
    // The first report after the first `seen`, waiting at most `bound`.
    std::optional<Report> report_after(size_t seen, std::chrono::seconds bound) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, bound, [&] { return reports_.size() > seen; })) return std::nullopt;
        return reports_[seen];
    }
    std::vector<Clock::time_point> fetched() {
        std::lock_guard lock(mutex_);
        return fetched_;
    }
    void wait_for_fetch(size_t seen) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 120s, [&] { return fetched_.size() > seen; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
    std::vector<Clock::time_point> fetched_;
    size_t cycles_ = 0;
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

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <class F>
Cost measure(F&& work) {
    double cpu = cpu_seconds();
    auto start = Clock::now();
    work();
    return {cpu_seconds() - cpu, seconds(Clock::now() - start)};
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "commit_burst: %s\n", what.c_str());
    std::exit(1);
}

std::string run(const std::string& folder, const std::vector<std::string>& args) {
    ProcessResult result = run_process({args[0], {args.begin() + 1, args.end()}, folder, {}});
    if (!result.succeeded()) fail(args[0] + " " + args[1] + ": " + combined_output(result));
    return result.out;
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::trunc);
    out << content;
    if (!out) fail("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

int commits(const std::string& bare) { return std::stoi(run(bare, {"git", "rev-list", "--count", "main"})); }

struct Repository {
    std::string engine, loop, engine_remote;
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
    repo.engine_remote = root + "/remote.git";
    // The first status of a fresh clone refreshes its whole index; neither side pays for that below.
    run(repo.engine, {"git", "status", "--porcelain"});
    run(repo.loop, {"git", "status", "--porcelain"});
    return repo;
}

// One `sed -i` over the pages, as an editor's search and replace would.
void edit_pages(const std::string& folder, const std::vector<std::string>& pages, int edit_no) {
    std::vector<std::string> args = {"sed", "-i", "s/^Owner: .*/Owner: ann " + std::to_string(edit_no) + "/"};
    args.insert(args.end(), pages.begin(), pages.end());
    run(folder, args);
}

// A `git` first on PATH that logs each run's arguments, then runs the real one.
struct GitCounter {
    std::string log;
    size_t lines() const {
        std::string text = read_file(log);
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    // Runs logged from line `from` on, the background fetch's left out.
    std::vector<std::string> runs_since(size_t from) const {
        std::vector<std::string> runs;
        std::istringstream text(read_file(log));
        std::string line;
        for (size_t i = 0; std::getline(text, line); ++i)
            if (i >= from && line.rfind("fetch --quiet", 0) != 0) runs.push_back(line);
        return runs;
    }
};

GitCounter install_git_counter(const std::string& root) {
    const std::string real = run(root, {"sh", "-c", "command -v git"});
    const std::string bin = root + "/counting-bin";
    QDir().mkpath(QString::fromStdString(bin));
    GitCounter counter{root + "/git-runs.log"};
    write_file(counter.log, "");
    write_file(bin + "/git", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + counter.log + "'\nexec '" +
                                 real.substr(0, real.find('\n')) + "' \"$@\"\n");
    run(root, {"chmod", "+x", bin + "/git"});
    setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
    return counter;
}

struct Engine {
    std::pair<SyncSender, SyncReceiver> channel = make_channel<SyncMsg>();
    std::shared_ptr<BenchHandle> app = std::make_shared<BenchHandle>();
    AppState state;
    std::unique_ptr<SyncWorkerThread> worker;

    Engine(const std::string& root, const Repository& repo) : state(root + "/config.json", Config{}, channel.first) {
        {
            auto config = state.config.lock();
            config->projects = {Project{"p", "Bench", repo.engine, "acme/bench", false, ""}};
            config->preferences.debounce_ms = std::chrono::milliseconds(kQuiet).count();
            config->preferences.pull_interval_secs = 1000000;  // no timed pull in the rounds
            config->preferences.sync_mode = SyncMode::Auto;
        }
        state.tx.lock()->send(Watch{repo.engine});
        Result<std::unique_ptr<SyncWorkerThread>> started = SyncWorkerThread::start(state, app, std::move(channel.second));
        if (!started.ok()) fail(started.error);
        worker = std::move(*started.value);
        app->wait_for_fetch(0);  // the first turn's, with the watch begun
    }
    ~Engine() {
        if (!worker->stop(60s)) fail("the worker did not stop");
    }
};

struct Round {
    Cost ours;
    double wall_from_first_due = 0;
    Cost script, loop;
    int commits = 0;
    size_t cycles = 0;
    std::vector<std::string> ours_git, loop_git;  // with the counting `git`
    bool fetch_inside = false;
};

// Waits until a round that starts now would keep its measured part clear of
// the next background fetch (about a minute after the last one).
void keep_clear_of_fetch(BenchHandle& app) {
    for (;;) {
        std::vector<Clock::time_point> fetched = app.fetched();
        const Clock::time_point next = fetched.back() + 60s;
        const Clock::time_point from = Clock::now() + kQuiet - 2s, to = Clock::now() + kQuiet + 8s;
        if (next < from - 1s || next > to) return;
        app.wait_for_fetch(fetched.size());
        std::this_thread::sleep_for(500ms);
    }
}

Round one_round(Engine& engine, const Repository& repo, const std::vector<std::string>& pages, int edit_no,
                const GitCounter* counter) {
    Round round;
    BenchHandle& app = *engine.app;
    keep_clear_of_fetch(app);
    const int before = commits(repo.engine_remote);
    const size_t seen = app.reports(), cycles = app.cycles();
    const size_t fetches = app.fetched().size();

    const Clock::time_point written_from = Clock::now();
    edit_pages(repo.engine, pages, edit_no);
    const Clock::time_point written = Clock::now();
    // The burst's first paths may fall due while sed is still writing the last.
    std::this_thread::sleep_until(written_from + kQuiet - 50ms);
    const double cpu_from = cpu_seconds();
    const size_t git_from = counter ? counter->lines() : 0;
    std::optional<BenchHandle::Report> done = app.report_after(seen, 120s);
    double cpu_to = cpu_seconds();
    if (!done) fail("no commit cycle within two minutes");
    if (counter) round.ours_git = counter->runs_since(git_from);
    // A second cycle for the same edits (a burst split in two) would follow
    // within a turn or two; the road then ends with the last one.
    std::this_thread::sleep_for(2500ms);
    round.cycles = app.cycles() - cycles;
    if (round.cycles > 1) {
        done = app.report_after(seen + round.cycles - 1, 120s);
        if (!done) fail("the second cycle did not end");
        cpu_to = cpu_seconds();
    }
    if (!done->status.detail.starts_with("Pushed")) fail("the cycle ended with: " + done->status.detail);
    round.ours = {cpu_to - cpu_from, seconds(done->at - (written + kQuiet))};
    round.wall_from_first_due = seconds(done->at - (written_from + kQuiet));
    round.commits = commits(repo.engine_remote) - before;
    round.fetch_inside = app.fetched().size() != fetches && app.fetched().back() > written_from + kQuiet - 2s;

    edit_pages(repo.loop, pages, edit_no);
    std::string joined;
    for (const auto& page : pages) joined += (joined.empty() ? "" : ",") + page;
    const size_t loop_from = counter ? counter->lines() : 0;
    round.script = measure([&] {
        if (!run_cli({"evaluate-project", "--root", repo.loop, "--paths", joined, "--commit", ""}).ok)
            fail("the script failed");
    });
    round.loop = measure([&] { run(repo.loop, {"sh", "-c", "git add -A && git commit -q -m edit && git push -q"}); });
    if (counter) round.loop_git = counter->runs_since(loop_from);
    return round;
}

void report(const char* what, const std::vector<Round>& rounds) {
    std::vector<double> oc, ow, ofd, sc, sw, lc, lw, fc, fw, rc, rw;
    int most_commits = 0;
    size_t most_cycles = 0;
    for (const Round& r : rounds) {
        oc.push_back(r.ours.cpu);
        ow.push_back(r.ours.wall);
        ofd.push_back(r.wall_from_first_due);
        sc.push_back(r.script.cpu);
        sw.push_back(r.script.wall);
        lc.push_back(r.loop.cpu);
        lw.push_back(r.loop.wall);
        fc.push_back(r.script.cpu + r.loop.cpu);
        fw.push_back(r.script.wall + r.loop.wall);
        rc.push_back(r.ours.cpu / (r.script.cpu + r.loop.cpu));
        rw.push_back(r.ours.wall / (r.script.wall + r.loop.wall));
        most_commits = std::max(most_commits, r.commits);
        most_cycles = std::max(most_cycles, r.cycles);
    }
    std::printf("%s, median of %zu rounds (at most %zu cycle(s) and %d commit(s) a round)\n", what, rounds.size(),
                most_cycles, most_commits);
    std::printf("  ours, end of quiet time to the commit on the remote: wall %.3fs (from the first path due %.3fs), "
                "cpu %.3fs\n",
                median(ow), median(ofd), median(oc));
    std::printf("  floor, script + loop: wall %.3fs, cpu %.3fs   (script alone: wall %.3fs, cpu %.3fs)\n", median(fw),
                median(fc), median(sw), median(sc));
    std::printf("  against the floor: wall ratio %.2f (goal <= 1.50), cpu ratio %.2f (goal <= 1.15)   "
                "[ratio of medians: wall %.2f, cpu %.2f]\n",
                median(rw), median(rc), median(ow) / median(fw), median(oc) / median(fc));
    std::printf("  against the loop alone, the script set apart: wall ratio %.2f, cpu ratio %.2f\n",
                (median(ow) - median(sw)) / median(lw), (median(oc) - median(sc)) / median(lc));
}
}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int files = argc > 2 ? std::atoi(argv[2]) : 20000;
    if (rounds < 1 || files < 1000) {
        std::fprintf(stderr, "usage: %s [ROUNDS >= 1] [FILES >= 1000]\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes, also into a file
    QTemporaryDir dir;
    if (!dir.isValid()) fail("no temporary folder");
    const std::string root = dir.path().toStdString();
    // Our own git setup, so the user's configuration and hooks play no part.
    setenv("HOME", root.c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    setenv("QUENBY_REWRITE_CLI", QUENBY_CLI_SCRIPT, 1);
    write_file(root + "/.gitconfig", "[user]\n\tname = Bench\n\temail = bench@example.invalid\n");
    set_git_author("Bench", "bench@example.invalid");

    Repository repo = generate(root, files);
    const std::vector<std::string> one = {repo.pages[files / 2]};
    std::vector<std::string> burst;
    for (size_t i = 0; i < 1000; ++i) burst.push_back(repo.pages[i * repo.pages.size() / 1000]);
    const std::vector<std::string>& burst_pages = burst;
    std::printf("commit_burst: %d pages, quiet time %llds; the machine is shared, so figures are medians\n", files,
                static_cast<long long>(kQuiet.count()));
    int edit_no = 0;

    // The git runs, counted first with a worker of their own: the counting
    // `git` costs a shell per run, which the measured rounds must not pay.
    {
        GitCounter counter = install_git_counter(root);
        const std::string path = std::getenv("PATH");
        {
            Engine engine(root, repo);
            // The first cycle after the start reads the committed history file
            // from git; later ones have it from memory.
            const std::pair<const char*, const std::vector<std::string>*> cycles[] = {
                {"one edit, the first cycle after the start", &one},
                {"one edit", &one},
                {"a 1000-page burst", &burst_pages}};
            for (auto [what, pages] : cycles) {
                Round r = one_round(engine, repo, *pages, ++edit_no, &counter);
                std::printf("git processes per cycle, %s: ours %zu, the loop's %zu\n", what, r.ours_git.size(),
                            r.loop_git.size());
                for (const std::string& line : r.ours_git) {
                    // Without the author options every run carries.
                    const size_t at = line.find(" -c user.email=");
                    const std::string shown = at == std::string::npos ? line : line.substr(line.find(' ', at + 4) + 1);
                    std::printf("    git %s\n", shown.substr(0, 90).c_str());
                }
            }
        }
        setenv("PATH", path.substr(path.find(':') + 1).c_str(), 1);
    }

    Engine engine(root, repo);
    std::vector<Round> edits, bursts;
    for (int r = 0; r < rounds;) {
        Round e = one_round(engine, repo, one, ++edit_no, nullptr);
        Round b = one_round(engine, repo, burst, ++edit_no, nullptr);
        if (e.fetch_inside || b.fetch_inside) continue;
        edits.push_back(e);
        bursts.push_back(b);
        ++r;
    }
    report("one edit", edits);
    report("a 1000-page burst", bursts);
    return 0;
}
