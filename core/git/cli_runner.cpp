#include "git/cli_runner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "base/locked.h"
#include "git/process_runner.h"
#include "base/text_util.h"

namespace {
// "Exists" means the file system can report its metadata, links followed;
// neither the kind of entry nor its permissions matter.
bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// A variable's value when it is set, valid UTF-8 and names an existing path.
std::optional<std::string> usable_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    std::string text(value);
    if (!is_valid_utf8(text) || !exists(text)) return std::nullopt;
    return text;
}

// The running executable as the operating system reports it, not argv[0].
std::optional<std::string> executable_path() {
#ifdef __linux__
    std::string buffer(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::nullopt;
    buffer.resize(static_cast<size_t>(n));
    return buffer;
#else
    return std::nullopt;
#endif
}

// The script beside the executable, when the executable has two parent levels
// to climb: the bundle's <folder>/../Resources/quenby/cli.js, else the
// installed data folder bin/../share/quenby-dade/cli.js.
std::optional<std::string> script_beside_executable() {
    std::optional<std::string> exe = executable_path();
    if (!exe || !is_valid_utf8(*exe)) return std::nullopt;
    std::filesystem::path file(*exe);
    if (!file.has_relative_path()) return std::nullopt;
    std::filesystem::path folder = file.parent_path();
    if (!folder.has_relative_path()) return std::nullopt;
    const std::filesystem::path above = folder.parent_path();
    for (const std::filesystem::path& candidate :
         {above / "Resources" / "quenby" / "cli.js", above / "share" / "quenby-dade" / "cli.js"})
        if (exists(candidate.string())) return candidate.string();
    return std::nullopt;
}

std::string choose_node() {
    if (auto chosen = usable_variable("QUENBY_NODE")) {
        // A checked path without "/" would be searched on PATH instead of run
        // as the file that was found.
        if (chosen->find('/') == std::string::npos) return "./" + *chosen;
        return *chosen;
    }
    for (const char* fixed : {"/opt/homebrew/bin/node", "/usr/local/bin/node", "/usr/bin/node"})
        if (exists(fixed)) return fixed;
    return "node";
}

// Only where the user or the installation put it: a script looked up in the
// working folder would be code planted by whoever filled that folder.
std::optional<std::string> choose_script() {
    std::optional<std::string> chosen = usable_variable("QUENBY_REWRITE_CLI");
    if (!chosen) chosen = script_beside_executable();
    // Node.js would read a leading "-" as one of its own options.
    if (chosen && chosen->starts_with("-")) return "./" + *chosen;
    return chosen;
}

Locked<ScriptLimits>& stored_limits() {
    static Locked<ScriptLimits> limits("script limits");
    return limits;
}

std::string duration_text(std::chrono::milliseconds d) {
    if (d % std::chrono::seconds(1) == std::chrono::milliseconds(0))
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
    return std::to_string(d.count()) + " ms";
}

std::string size_text(size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}
}  // namespace

ScriptLimits script_limits() { return *stored_limits().lock(); }

void set_script_limits(const ScriptLimits& limits) { *stored_limits().lock() = limits; }

Outcome run_cli(const std::vector<std::string>& args) {
    std::optional<std::string> script = choose_script();
    if (!script)
        return Outcome::failure("the command-line script was not found: QUENBY_REWRITE_CLI is not set and no cli.js "
                                "lies beside the program");
    const ScriptLimits limits = script_limits();
    ProcessRequest request;
    request.program = choose_node();
    request.args.push_back(*script);
    request.args.insert(request.args.end(), args.begin(), args.end());
    request.time_limit = limits.time;
    request.output_limit = limits.output;
    ProcessResult run = run_process(request);
    if (!run.started) return Outcome::failure(run.start_error == std::strerror(ENOENT) ? kNodeNotFound : run.start_error);
    if (run.output_exceeded) return Outcome::failure("the script printed more than " + size_text(limits.output));
    if (run.timed_out) return Outcome::failure("the script did not finish within " + duration_text(limits.time));
    if (run.succeeded()) return Outcome::success(utf8_lossy(run.out));
    return Outcome::failure(combined_output(run));
}
