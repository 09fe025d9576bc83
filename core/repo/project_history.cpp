/*
 * Finds a project's folder, reads from the repository's files which commit HEAD is at, and answers
 * from a process-wide cache when that commit's log is already held. Otherwise it runs git log and
 * parses the output into entries. HEAD is read again after git finishes, and the result is stored
 * only when both readings agree, so a log is not filed under the wrong commit. The cache has its
 * own mutex, which is not held while git runs.
 */
#include "repo/project_history.h"

#include <map>
#include <mutex>

#include "git/git_runner.h"
#include "git/head_file.h"
#include "config/projects_lookup.h"

namespace {
constexpr char kUnitSeparator = '\x1f';

// Empty fields are kept: n separators give n + 1 parts, so "a", two separators and "b" yield "a",
// "" and "b". The parts are views into the line and must not outlive its buffer.
std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t end = line.find(kUnitSeparator, start);
        if (end == std::string_view::npos) {
            parts.push_back(line.substr(start));
            return parts;
        }
        parts.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

// A commit's log never changes, and the panel reloads the history every
// minute: git is asked again only when HEAD has moved, or when its files
// cannot tell where it is.
class LogCache {
public:
    std::optional<std::vector<HistoryEntry>> find(const std::string& folder, const std::string& head) {
        std::lock_guard lock(mutex_);
        auto found = logs_.find(folder);
        if (found == logs_.end() || found->second.head != head) return std::nullopt;
        // Copied while the lock is held, so a later clear cannot pull the entries from under the
        // caller.
        return found->second.entries;
    }
    void keep(const std::string& folder, const std::string& head, const std::vector<HistoryEntry>& entries) {
        std::lock_guard lock(mutex_);
        // A new folder arriving at 64 entries empties the whole map; a known folder just has its
        // log replaced, so the map never exceeds 64.
        if (logs_.size() >= 64 && !logs_.count(folder)) logs_.clear();
        logs_[folder] = {head, entries};
    }

private:
    struct Log {
        std::string head;
        std::vector<HistoryEntry> entries;
    };
    std::mutex mutex_;
    std::map<std::string, Log> logs_;
};

LogCache& log_cache() {
    static LogCache cache;
    return cache;
}

std::optional<std::string> head_commit(const std::string& folder) {
    std::optional<WorkTreeHead> found = read_work_tree_head(folder);
    if (!found) return std::nullopt;
    return found->head.commit;
}

std::optional<std::string> history_folder(const std::vector<Project>& projects, const std::optional<std::string>& id) {
    // An id that matches nothing does not fall back to the first project.
    if (id) return find_project_folder(projects, *id);
    if (projects.empty() || projects.front().folder.empty()) return std::nullopt;
    return projects.front().folder;
}
}  // namespace

std::vector<HistoryEntry> parse_history_log(std::string_view output) {
    std::vector<HistoryEntry> entries;
    std::optional<HistoryEntry> open;
    auto close = [&] {
        if (open) entries.push_back(std::move(*open));
        // Moving from the value leaves the optional engaged; without the reset, the next close
        // would add a hollow entry.
        open.reset();
    };

    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        const bool has_feed = end != std::string_view::npos;
        if (!has_feed) end = output.size();
        std::string_view line = output.substr(start, end - start);
        if (has_feed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        // After a last line without LF this lands past the end and stops the loop.
        start = end + 1;

        if (line.empty()) {
            close();
        } else if (line.find(kUnitSeparator) != std::string_view::npos) {
            close();
            std::vector<std::string_view> parts = split_fields(line);
            // The previous commit is already closed, so file lines after a short header are
            // dropped until the next valid one.
            if (parts.size() < 5) continue;
            HistoryEntry entry{std::string(parts[0]), std::string(parts[1]), std::string(parts[2]),
                               std::string(parts[3]), std::string(parts[4]), {}};
            // A subject holding one separator arrives as parts 4 and 5 and is joined again here.
            for (size_t i = 5; i < parts.size(); ++i) {
                entry.summary += kUnitSeparator;
                entry.summary += parts[i];
            }
            open = std::move(entry);
        } else if (open) {
            open->files.emplace_back(line);
        }
    }
    close();
    return entries;
}

std::vector<HistoryEntry> project_history(AppState& state, const std::optional<std::string>& id) {
    const std::optional<std::string> folder = history_folder(state.config.lock()->projects, id);
    if (!folder) return {};
    const std::optional<std::string> head = head_commit(*folder);
    if (head)
        if (std::optional<std::vector<HistoryEntry>> kept = log_cache().find(*folder, *head)) return std::move(*kept);
    Outcome log = run_git_stdout(*folder, {"log", "-n", "40", "--pretty=format:%H%x1f%an%x1f%ae%x1f%aI%x1f%s", "--name-only"});
    // A failure is not cached, so the next call asks git again.
    if (!log.ok) return {};
    std::vector<HistoryEntry> entries = parse_history_log(log.text);
    // Kept only when HEAD stayed put while git read the log.
    if (head && head_commit(*folder) == head) log_cache().keep(*folder, *head, entries);
    return entries;
}
