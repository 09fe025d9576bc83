#include "sync/watch_events.h"

#include <optional>
#include <string_view>
#include <utility>

#include "base/paths.h"
#include "git/git_request.h"
#include "git/head_file.h"
#include "git/process_runner.h"
#include "base/text_util.h"

namespace {
// Git's standard output alone, bytes unchanged: warnings on standard error
// must not be read as entries, and a file name must stay the file's name.
// Without optional locks, since the worker may be staging in the same folder
// and a status that refreshes the index would hold its lock.
std::optional<std::string> git_stdout(const std::string& folder, std::vector<std::string> args) {
    args.insert(args.begin(), "--no-optional-locks");
    ProcessResult run = run_process(git_request(folder, std::move(args)));
    if (!run.succeeded()) return std::nullopt;
    return std::move(run.out);
}
}  // namespace

std::vector<std::string> changed_paths_under(const std::string& folder, bool with_staged) {
    // Porcelain paths are relative to the top of the work tree; the prefix
    // turns them back into paths under the folder as the caller spelled it,
    // which keeps them under the linked folder even through a symbolic link.
    // A folder with a ".git" of its own is the top: no prefix, and no git run
    // to learn it.
    std::optional<std::string> prefix =
        read_work_tree_head(folder) ? std::string() : git_stdout(folder, {"rev-parse", "--show-prefix"});
    if (!prefix) return {};
    std::string_view lead = *prefix;
    while (!lead.empty() && (lead.back() == '\n' || lead.back() == '\r')) lead.remove_suffix(1);
    std::optional<std::string> status =
        git_stdout(folder, {"status", "--porcelain", "-z", "--untracked-files=all", "--", "."});
    if (!status) return {};

    std::vector<std::string> paths;
    auto add = [&](std::string_view from_top) {
        if (!from_top.starts_with(lead)) return;
        from_top.remove_prefix(lead.size());
        if (!from_top.empty()) paths.push_back(join_path(folder, from_top));
    };
    std::vector<std::string_view> fields = split_terminated(*status, '\0');
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string_view entry = fields[i];
        if (entry.size() < 4) continue;
        // Something in the index: a file made ready by hand, a hunk, a git rm.
        const bool staged_by_user = !with_staged && entry[0] != ' ' && entry[0] != '?';
        if (!staged_by_user) add(entry.substr(3));
        // A rename or copy carries its source as the next field.
        bool has_source = entry[0] == 'R' || entry[0] == 'C' || entry[1] == 'R' || entry[1] == 'C';
        if (has_source && i + 1 < fields.size()) {
            ++i;
            if (!staged_by_user) add(fields[i]);
        }
    }
    return paths;
}

void on_watch_event(Locked<SyncSender>& tx, const WatchResult& result, const std::function<SyncInstant()>& now) {
    if (result.is_error) {
        for (const auto& folder : result.error.paths) {
            auto sender = tx.lock();
            sender->send(Rescan{folder});
        }
        return;
    }
    if (result.event.paths.empty()) return;
    const SyncInstant arrived = now ? now() : std::chrono::steady_clock::now();
    for (const auto& path : result.event.paths) {
        auto sender = tx.lock();
        sender->send(Changed{path, arrived});
    }
}
