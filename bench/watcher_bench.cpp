// Watch set-up and write-to-channel latency of the recursive watcher, each
// against a raw inotify baseline measured in the same run.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include "state/sync_msg.h"
#include "watch/watcher_inotify.h"

namespace {

using Clock = std::chrono::steady_clock;

// The raw walk and the raw latency watch share this mask. IN_ONLYDIR makes adding a watch fail on
// anything but a folder, and IN_EXCL_UNLINK stops events for entries already unlinked from it.
constexpr uint32_t kMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// Odd, so the median is the middle sample: quantile() picks index 5 of 0 to 10.
constexpr int kRounds = 11;
constexpr int kWrites = 200;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Nearest rank, without interpolation: for 200 samples and q = 0.9 the index is 0.9 * 199 + 0.5 =
// 179.6, cut to 179. Needs at least one sample. `v` is a copy, so sorting leaves the caller's
// order alone.
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[i];
}

void put_file(const std::string& path, const char* text) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t n = write(fd, text, std::strlen(text));
    (void)n;
    close(fd);
}

// Breadth first: every folder gets three small Markdown files and up to ten
// subfolders until `count` folders exist. Returns the deepest folder.
std::string make_tree(const std::string& root, int count) {
    mkdir(root.c_str(), 0755);
    std::deque<std::string> queue = {root};
    std::string deepest = root;
    // The root counts as made, so `count` includes it. For 10000 the levels hold 1, 10, 100, 1000
    // and 8889 folders.
    int made = 1;
    while (!queue.empty()) {
        std::string dir = queue.front();
        queue.pop_front();
        // Runs for each queued folder, even after `count` is reached, which gives the dirs * 3
        // files that main prints.
        for (int f = 0; f < 3; ++f) put_file(dir + "/page" + std::to_string(f) + ".md", "# page\n\nsome text\n");
        for (int d = 0; d < 10 && made < count; ++d, ++made) {
            std::string sub = dir + "/dir" + std::to_string(d);
            mkdir(sub.c_str(), 0755);
            queue.push_back(sub);
            // Breadth-first order puts the last folder made on the lowest level, so the final
            // assignment is a deepest one.
            deepest = sub;
        }
    }
    return deepest;
}

// The baseline: what any recursive inotify user has to do at the least.
void raw_walk(int fd, const std::string& dir, size_t& watches) {
    if (inotify_add_watch(fd, dir.c_str(), kMask | IN_DONT_FOLLOW) >= 0) ++watches;
    DIR* stream = opendir(dir.c_str());
    if (!stream) return;
    std::vector<std::string> subdirs;
    while (const dirent* e = readdir(stream)) {
        // Symbolic links have their own d_type, so a link to a folder is not entered and cannot
        // lead the walk into a loop.
        if (e->d_type != DT_DIR || !std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        subdirs.push_back(dir + "/" + e->d_name);
    }
    // Closed before the recursion, so one directory stream is open at a time however deep the tree
    // is.
    closedir(stream);
    for (const auto& sub : subdirs) raw_walk(fd, sub, watches);
}

// The clock covers creating the inotify instance and the whole walk. It stops before close(),
// which drops all the watches and gives them back to the per-user limit before the next run.
double time_raw_setup(const std::string& root, size_t& watches) {
    auto start = Clock::now();
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    watches = 0;
    raw_walk(fd, root, watches);
    double ms = ms_since(start);
    close(fd);
    return ms;
}

// Creation of the watcher is timed, as inotify_init1 is in the raw run. The count is read after
// the clock stops, and tear-down on return is outside the figure too. A watcher that cannot be
// created ends the whole program.
double time_watcher_setup(const std::string& root, size_t& watches) {
    auto start = Clock::now();
    auto made = create_inotify_watcher([](const WatchResult&) {});
    if (!made.ok()) {
        std::fprintf(stderr, "watcher: %s\n", made.error.c_str());
        std::exit(1);
    }
    (*made.value)->watch(root);
    double ms = ms_since(start);
    watches = (*made.value)->watch_count();
    return ms;
}

// Gives -1 when the file cannot be opened; main then goes ahead without a limit check.
long read_limit(const char* file) {
    long value = -1;
    std::ifstream(file) >> value;
    return value;
}

// Medians in milliseconds, kept so that main can compare the two tree sizes.
struct Figures {
    double watcher_median = 0;
    double raw_median = 0;
};

Figures bench_setup(const std::string& root, int dirs) {
    size_t raw_watches = 0, watcher_watches = 0;
    time_raw_setup(root, raw_watches);  // warm the caches
    time_watcher_setup(root, watcher_watches);
    std::vector<double> raw, watcher;
    for (int round = 0; round < kRounds; ++round) {
        // The order swaps each round, so neither side gains from regularly running second on
        // caches the other has just warmed.
        if (round % 2 == 0) {
            raw.push_back(time_raw_setup(root, raw_watches));
            watcher.push_back(time_watcher_setup(root, watcher_watches));
        } else {
            watcher.push_back(time_watcher_setup(root, watcher_watches));
            raw.push_back(time_raw_setup(root, raw_watches));
        }
    }
    Figures f{quantile(watcher, 0.5), quantile(raw, 0.5)};
    std::printf("set-up %6d folders: watcher %8.2f ms (%zu watches), raw walk %8.2f ms (%zu watches), ratio %.2f (goal <= 1.3)\n",
                dirs, f.watcher_median, watcher_watches, f.raw_median, raw_watches, f.watcher_median / f.raw_median);
    return f;
}

// Time from a write deep in the tree to its path arriving on a worker
// channel, against a raw inotify read of the same write on its own thread.
void bench_latency(const std::string& root, const std::string& deep) {
    auto [tx, rx] = make_channel<SyncMsg>();
    std::mutex tx_lock;
    // The callback holds references to `tx` and `tx_lock`; both are declared before `made`, so
    // they outlive the watcher. The lock lets one send run at a time.
    auto made = create_inotify_watcher([&tx = tx, &tx_lock](const WatchResult& r) {
        if (r.is_error) return;
        for (const auto& p : r.event.paths) {
            std::lock_guard lock(tx_lock);
            tx.send(Changed{p});
        }
    });
    std::vector<std::string> files;
    for (int i = 0; i < kWrites; ++i) {
        files.push_back(deep + "/edit" + std::to_string(i) + ".md");
        // Created before either watch exists, so the set-up writes raise no events in the figures.
        put_file(files.back(), "old\n");
    }
    // The raw watch comes first, so the kernel tells it first.
    int raw_fd = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(raw_fd, deep.c_str(), kMask);
    auto& watcher = *made.value;
    watcher->watch(root);
    // Guards raw_target, raw_at and raw_done, which this thread and the reader share.
    std::mutex raw_mutex;
    std::condition_variable raw_seen;
    std::string raw_target;  // name whose first event is awaited
    Clock::time_point raw_at;
    bool raw_done = false;
    std::atomic<bool> stop{false};
    std::thread raw_reader([&] {
        alignas(struct inotify_event) char buf[64 * 1024];
        while (!stop.load()) {
            ssize_t n = read(raw_fd, buf, sizeof buf);
            // Taken once per read and before the lock, so waiting for the mutex does not add to
            // the raw figure.
            auto now = Clock::now();
            if (n <= 0) continue;
            std::lock_guard lock(raw_mutex);
            for (ssize_t at = 0; at < n;) {
                auto* ev = reinterpret_cast<const struct inotify_event*>(buf + at);
                // Records vary in length: a fixed header followed by `len` bytes of name,
                // including its padding.
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
                // Only the first event for the target is timed; the close event of the same write
                // finds raw_done already set.
                if (!raw_done && ev->len && raw_target == ev->name) {
                    raw_at = now;
                    raw_done = true;
                    raw_seen.notify_all();
                }
            }
        }
    });

    std::vector<double> watcher_ms, raw_ms;
    for (int i = 0; i < kWrites; ++i) {
        const std::string& file = files[static_cast<size_t>(i)];
        {
            std::lock_guard lock(raw_mutex);
            // Set before the write, or the reader could see the event while still looking for the
            // previous name. Events carry the name relative to the watched folder, hence the cut
            // after `deep` and its slash.
            raw_target = file.substr(deep.size() + 1);
            raw_done = false;
        }
        auto start = Clock::now();
        // No O_TRUNC: truncating would raise a modify event of its own. Four bytes replace four,
        // so one write gives one modify and one close event.
        int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
        ssize_t n = pwrite(fd, "new\n", 4, 0);
        (void)n;
        close(fd);
        int seen = 0;
        SyncMsg msg;
        // The first event times the write; the second (close) lets the watcher go quiet.
        while (seen < 2 && rx.recv_for(msg, std::chrono::seconds(2)) == RecvStatus::Item) {
            // Messages for other paths are dropped without counting towards the two.
            if (std::get<Changed>(msg).path != file) continue;
            // A write that brings no message in time adds no sample, so the printed number of
            // writes can be below kWrites.
            if (++seen == 1) watcher_ms.push_back(ms_since(start));
        }
        std::unique_lock lock(raw_mutex);
        // The predicate also covers a reader that finished before this wait began.
        raw_seen.wait_for(lock, std::chrono::seconds(2), [&] { return raw_done; });
        if (raw_done) raw_ms.push_back(std::chrono::duration<double, std::milli>(raw_at - start).count());
    }
    // The order matters: the reader blocks in read(), so the flag must be set before the file that
    // wakes it is made. The other way round, it could check the flag too early and block again.
    // The descriptor is closed after the join.
    stop.store(true);
    put_file(deep + "/wake-raw-reader.md", "x");
    raw_reader.join();
    close(raw_fd);

    double wm = quantile(watcher_ms, 0.5), w90 = quantile(watcher_ms, 0.9);
    double rm = quantile(raw_ms, 0.5), r90 = quantile(raw_ms, 0.9);
    std::printf("write to channel (%zu writes): watcher median %.3f ms p90 %.3f ms; raw read median %.3f ms p90 %.3f ms\n",
                watcher_ms.size(), wm, w90, rm, r90);
    std::printf("  ratio median %.2f, p90 %.2f (goal <= 2)\n", wm / rm, w90 / r90);
}

}  // namespace

// With the argument "latency", only the write-to-channel figures are taken.
int main(int argc, char** argv) {
    const bool latency_only = argc > 1 && std::string(argv[1]) == "latency";
    long max_watches = read_limit("/proc/sys/fs/inotify/max_user_watches");
    std::printf("fs.inotify.max_user_watches = %ld, max_queued_events = %ld\n", max_watches,
                read_limit("/proc/sys/fs/inotify/max_queued_events"));
    // Removes the trees when main returns, so it has to outlive both benchmarks.
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();

    std::vector<std::pair<int, Figures>> results;
    std::string deep_small;
    for (int dirs : {10000, 50000}) {
        if (latency_only && dirs != 10000) continue;
        // Two walks hold their watches one after the other, never together;
        // leave room for the other inotify users of this account.
        if (max_watches >= 0 && max_watches < dirs + 8192) {
            std::printf("set-up %d folders: skipped, the per-user watch limit (%ld) is too low\n", dirs, max_watches);
            continue;
        }
        std::string root = base + "/tree" + std::to_string(dirs);
        auto made_at = Clock::now();
        std::string deep = make_tree(root, dirs);
        std::printf("made a tree of %d folders and %d files in %.0f ms\n", dirs, dirs * 3, ms_since(made_at));
        if (dirs == 10000) deep_small = deep;
        if (!latency_only) results.emplace_back(dirs, bench_setup(root, dirs));
    }
    // Both sizes must have been measured. The large tree has five times the folders, so strictly
    // linear set-up would print 5.00.
    if (results.size() == 2)
        std::printf("scaling: 50k set-up takes %.2f times the 10k one (goal <= 5.5; raw walk %.2f)\n",
                    results[1].second.watcher_median / results[0].second.watcher_median,
                    results[1].second.raw_median / results[0].second.raw_median);
    // Empty when the 10000-folder tree was skipped; there is then nothing to write into.
    if (!deep_small.empty()) bench_latency(base + "/tree10000", deep_small);
    return 0;
}
