/*
 * Builds the process request for a git run: the caller's arguments and folder, a time ceiling
 * chosen by the subcommand, and environment entries that turn off prompts and end stalled HTTP
 * transfers. git_wrapper_request starts from the same request and puts in another program and
 * ceiling, so both kinds of run share that environment. timed_out_text finds the subcommand again
 * in the arguments to word the failure. The limits are one process-wide value behind a mutex, and
 * readers work on a copy.
 */
#include "git/git_request.h"

#include <cstdlib>
#include <mutex>

namespace {
std::mutex& limits_mutex() {
    static std::mutex m;
    return m;
}
RemoteLimits& stored_limits() {
    static RemoteLimits limits;
    return limits;
}

// Per-run configuration through the environment (git 2.31 and later), so the
// argument list stays the one each caller builds, and gh's git gets it too.
void add_low_speed_config(ProcessRequest& request, const RemoteLimits& limits) {
    int first = 0;
    // Entries already in the environment keep their numbers: with GIT_CONFIG_COUNT=2 ours become 2
    // and 3, and the new count is 4. A negative count, or a text that does not start with a
    // number, is taken as 0.
    if (const char* count = std::getenv("GIT_CONFIG_COUNT")) first = std::max(0, std::atoi(count));
    auto add = [&](int index, const std::string& key, const std::string& value) {
        request.extra_env.emplace_back("GIT_CONFIG_KEY_" + std::to_string(index), key);
        request.extra_env.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(index), value);
    };
    add(first, "http.lowSpeedLimit", std::to_string(limits.low_speed_limit));
    add(first + 1, "http.lowSpeedTime", std::to_string(limits.low_speed_time.count()));
    request.extra_env.emplace_back("GIT_CONFIG_COUNT", std::to_string(first + 2));
}

std::string duration_text(std::chrono::milliseconds d) {
    using namespace std::chrono;
    // Only whole units are used, so nothing is rounded: 120000 ms gives "2 minutes", 90000 ms "90
    // seconds" and 1500 ms "1500 ms". Zero fails the first test and reads "0 seconds".
    if (d >= minutes(1) && d % minutes(1) == 0ms) {
        auto n = duration_cast<minutes>(d).count();
        return std::to_string(n) + (n == 1 ? " minute" : " minutes");
    }
    if (d % seconds(1) == 0ms) {
        auto n = duration_cast<seconds>(d).count();
        return std::to_string(n) + (n == 1 ? " second" : " seconds");
    }
    return std::to_string(d.count()) + " ms";
}
}  // namespace

RemoteLimits remote_limits() {
    // The copy is made while the lock is held, so a reader never gets half of a replacement.
    std::lock_guard lock(limits_mutex());
    return stored_limits();
}

void set_remote_limits(const RemoteLimits& limits) {
    std::lock_guard lock(limits_mutex());
    stored_limits() = limits;
}

namespace {
// The git subcommand of an argument list: the first argument that is neither
// an option nor the value of "-c" or "-C".
std::string git_subcommand(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        // The value has to be skipped with its option: in "-c a=b fetch" it would otherwise pass
        // for the subcommand, and the fetch would get the local ceiling.
        if (args[i] == "-c" || args[i] == "-C") {
            ++i;
            continue;
        }
        if (!args[i].starts_with("-")) return args[i];
    }
    // Without a subcommand, as in "--version", the run gets the local ceiling and timed_out_text
    // calls it "git run".
    return {};
}

bool talks_to_remote(const std::string& sub) {
    for (const char* remote : {"clone", "fetch", "pull", "push", "ls-remote"})
        if (sub == remote) return true;
    return false;
}

std::chrono::milliseconds git_ceiling(const std::vector<std::string>& args) {
    const std::string sub = git_subcommand(args);
    const RemoteLimits limits = remote_limits();
    if (sub == "clone") return limits.clone;
    return talks_to_remote(sub) ? limits.remote : limits.local;
}

// What a local run may be waiting for, by what the subcommand starts of the
// user's own: hooks, clean and smudge filters (git-lfs), the signing program.
const char* what_may_wait(const std::string& sub) {
    static const std::pair<const char*, const char*> table[] = {
        {"commit", "a hook or the signing program"},
        {"rebase", "a hook, a filter or the signing program"},
        {"merge", "a hook, a filter or the signing program"},
        {"checkout", "a hook or a filter"},
        {"switch", "a hook or a filter"},
        {"add", "a filter"},
        {"update-index", "a filter"},
        {"restore", "a filter"},
        {"reset", "a filter"},
        {"stash", "a filter"},
        {"rm", "a filter"},
        {"mv", "a filter"},
        {"status", "a filter"},
        {"diff", "a filter"},
        {"ls-files", "a filter"},
    };
    for (const auto& [name, waiting] : table)
        if (sub == name) return waiting;
    // For a subcommand outside the table, such as rev-parse, the timeout sentence names nothing
    // that may be waiting.
    return nullptr;
}
}  // namespace

ProcessRequest git_request(std::optional<std::string> folder, std::vector<std::string> args) {
    ProcessRequest request;
    request.program = "git";
    // Must come before the move below, which leaves args without its subcommand.
    request.time_limit = git_ceiling(args);
    request.args = std::move(args);
    request.working_folder = std::move(folder);
    // A prompt would wait for ever: no terminal of ours can answer it.
    request.extra_env.emplace_back("GIT_TERMINAL_PROMPT", "0");
    add_low_speed_config(request, remote_limits());
    return request;
}

ProcessRequest git_wrapper_request(std::string program, std::vector<std::string> args,
                                   std::chrono::milliseconds ceiling) {
    ProcessRequest request = git_request(std::nullopt, std::move(args));
    request.program = std::move(program);
    // Replaces the ceiling git_request chose by reading these arguments as git's own.
    request.time_limit = ceiling;
    return request;
}

std::string timed_out_text(const std::vector<std::string>& args, std::chrono::milliseconds ceiling) {
    const std::string sub = git_subcommand(args);
    const std::string run = "git " + (sub.empty() ? std::string("run") : sub);
    // The two wordings matter to git_failure.cpp: is_unreachable_network looks for "timed out", so
    // a slow remote counts as a network failure, while the local sentence avoids those words and a
    // waiting hook does not.
    if (talks_to_remote(sub)) return run + " timed out after " + duration_text(ceiling) + " and was stopped.";
    std::string text = run + " did not finish within " + duration_text(ceiling) + " and was stopped";
    if (const char* waiting = what_may_wait(sub)) text += std::string("; ") + waiting + " may be waiting";
    return text + ".";
}
