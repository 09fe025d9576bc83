#include "repo/sync_indicators.h"

#include <QString>
#include <QStringList>

#include "git/git_runner.h"
#include "base/text_util.h"

namespace {
// The output's pieces between runs of Unicode white space.
std::vector<std::string> split_at_white_space(const std::string& text) {
    std::vector<std::string> pieces;
    const QStringList parts = QString::fromStdString(text).simplified().split(u' ', Qt::SkipEmptyParts);
    for (const QString& part : parts) pieces.push_back(part.toStdString());
    return pieces;
}

bool more_than_zero(const std::vector<std::string>& pieces, size_t index) {
    if (index >= pieces.size()) return false;
    std::optional<std::uint32_t> count = parse_commit_count(pieces[index]);
    return count && *count > 0;
}
}  // namespace

std::pair<bool, bool> git_indicator_probe(const std::string& folder) {
    // One run answers both: the entries say whether the work tree is dirty
    // (every entry counts, untracked files as git lists them by default), the
    // "branch.ab" header how far HEAD and its upstream are apart. Without an
    // upstream, a commit or a repository that header is missing.
    Outcome status = run_git_stdout(folder, {"status", "--porcelain=v2", "--branch", "--ahead-behind"});
    if (!status.ok) return {false, false};
    bool dirty = false;
    std::optional<std::vector<std::string>> counts;
    for (std::string_view line : split_terminated(status.text, '\n')) {
        if (!line.starts_with("# ")) {
            dirty |= !trim_unicode(std::string(line)).empty();
            continue;
        }
        if (!line.starts_with("# branch.ab ")) continue;
        // "+<ahead> -<behind>"
        counts = split_at_white_space(std::string(line.substr(12)));
        if (counts->size() > 1) (*counts)[1] = (*counts)[1].starts_with('-') ? (*counts)[1].substr(1) : "";
    }
    if (!counts) return {dirty, false};
    return {dirty || more_than_zero(*counts, 0), more_than_zero(*counts, 1)};
}

std::vector<Indicator> collect_sync_indicators(const std::vector<Project>& projects) {
    std::vector<Indicator> indicators;
    for (const Project& project : projects) {
        if (project.folder.empty()) continue;
        auto [push, pull] = git_indicator_probe(project.folder);
        indicators.push_back({project.id, project.cloud_project_id, push, pull});
    }
    return indicators;
}

std::vector<Indicator> sync_indicators(AppState& state) {
    // One copy, so the list still matches one configuration.
    const std::vector<Project> projects = state.config.lock()->projects;
    return collect_sync_indicators(projects);
}
