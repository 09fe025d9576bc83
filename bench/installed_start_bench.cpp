// Cold start of the installed package against the build-tree program: the time
// from spawning each program to its first line of output, for the unpacked
// .deb's copy and for the build tree's, alternating in one run. The two should
// be the same within noise (ratio about 1.0).
//
// Usage: installed_start_bench [PACKAGE.deb] [ROUNDS]
// Without a package it builds one with cpack from this build tree first.
// The tray program is measured too once it is built. Both run without a
// display, so the tray program's first line is its refusal to start, printed
// after its libraries are loaded and its context is built.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "git/process_runner.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDefaultRounds = 41;
constexpr int kFirstLineTimeoutMs = 20000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool run_ok(const std::string& program, const std::vector<std::string>& args) {
    ProcessResult run = run_process({program, args, std::nullopt, {}});
    if (run.succeeded()) return true;
    std::fprintf(stderr, "%s failed:\n%s\n", program.c_str(), combined_output(run).c_str());
    return false;
}

std::optional<std::string> build_package(const std::string& out_folder) {
    if (!run_ok("cpack", {"--config", std::string(QUENBY_BUILD_DIR) + "/CPackConfig.cmake", "-G", "DEB", "-B",
                          out_folder}))
        return std::nullopt;
    for (const auto& entry : std::filesystem::directory_iterator(out_folder))
        if (entry.path().extension() == ".deb") return entry.path().string();
    std::fprintf(stderr, "cpack made no .deb in %s\n", out_folder.c_str());
    return std::nullopt;
}

// Milliseconds from start to the first complete line on either stream, or
// nothing when the program printed none in time. The program is then ended.
std::optional<double> first_line_ms(const std::string& program, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    Clock::time_point start = Clock::now();
    process.start(QString::fromStdString(program), {});
    std::optional<double> elapsed;
    if (process.waitForStarted(kFirstLineTimeoutMs)) {
        QByteArray seen;
        while (!seen.contains('\n')) {
            if (!process.waitForReadyRead(kFirstLineTimeoutMs)) break;
            seen += process.readAll();
        }
        if (seen.contains('\n')) elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    process.kill();
    process.waitForFinished(kFirstLineTimeoutMs);
    return elapsed;
}

struct Figures {
    std::vector<double> installed, build_tree;
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const std::string root = work.path().toStdString();
    int rounds = argc > 2 ? std::atoi(argv[2]) : kDefaultRounds;
    if (rounds < 1) {
        std::fprintf(stderr, "rounds must be at least 1\n");
        return 2;
    }
    std::optional<std::string> package = argc > 1 ? std::optional<std::string>(argv[1]) : build_package(root + "/out");
    if (!package || !run_ok("dpkg-deb", {"-x", *package, root + "/unpacked"})) return 1;

    // Both copies start with the same empty configuration, so neither touches a folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(root + "/home"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "/home/.config"));
    env.remove("QUENBY_REWRITE_CLI");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    std::filesystem::create_directories(root + "/home/.config");

    std::printf("start to first line, median of %d rounds (first round in brackets)\n", rounds);
    bool measured = false;
    for (const char* name : {"quenby-dade-engine", "quenby-dade"}) {
        const std::string installed = root + "/unpacked/usr/bin/" + name;
        const std::string build_tree = std::string(QUENBY_BUILD_DIR) + "/bin/" + name;
        if (!std::filesystem::exists(installed) || !std::filesystem::exists(build_tree)) {
            std::printf("%-20s not built, skipped\n", name);
            continue;
        }
        Figures figures;
        for (int round = 0; round < rounds; ++round) {
            // Alternating which copy goes first keeps a warm-up from favouring either.
            const bool installed_first = round % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool is_installed = (turn == 0) == installed_first;
                std::optional<double> ms = first_line_ms(is_installed ? installed : build_tree, env);
                if (!ms) {
                    std::fprintf(stderr, "%s printed no line within %d ms\n", name, kFirstLineTimeoutMs);
                    return 1;
                }
                (is_installed ? figures.installed : figures.build_tree).push_back(*ms);
            }
        }
        const double ours = median(figures.installed), baseline = median(figures.build_tree);
        std::printf("%-20s installed %.1f ms [%.1f], build tree %.1f ms [%.1f], ratio %.2f\n", name, ours,
                    figures.installed.front(), baseline, figures.build_tree.front(), ours / baseline);
        measured = true;
    }
    return measured ? 0 : 1;
}
