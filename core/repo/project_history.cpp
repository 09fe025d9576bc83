#include "repo/project_history.h"

#include "git/git_runner.h"
#include "config/projects_lookup.h"

namespace {
constexpr char kUnitSeparator = '\x1f';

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

std::optional<std::string> history_folder(const std::vector<Project>& projects, const std::optional<std::string>& id) {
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
        open.reset();
    };

    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        const bool has_feed = end != std::string_view::npos;
        if (!has_feed) end = output.size();
        std::string_view line = output.substr(start, end - start);
        if (has_feed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;

        if (line.empty()) {
            close();
        } else if (line.find(kUnitSeparator) != std::string_view::npos) {
            close();
            std::vector<std::string_view> parts = split_fields(line);
            if (parts.size() < 5) continue;
            HistoryEntry entry{std::string(parts[0]), std::string(parts[1]), std::string(parts[2]),
                               std::string(parts[3]), std::string(parts[4]), {}};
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
    Outcome log = run_git_stdout(*folder, {"log", "-n", "40", "--pretty=format:%H%x1f%an%x1f%ae%x1f%aI%x1f%s", "--name-only"});
    if (!log.ok) return {};
    return parse_history_log(log.text);
}
