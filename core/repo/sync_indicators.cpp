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
    Outcome status = run_git_stdout(folder, {"status", "--porcelain"});
    const bool dirty = status.ok && !trim_unicode(status.text).empty();

    Outcome counts = run_git_stdout(folder, {"rev-list", "--left-right", "--count", "HEAD...@{upstream}"});
    if (!counts.ok) return {dirty, false};
    const std::vector<std::string> pieces = split_at_white_space(counts.text);
    return {dirty || more_than_zero(pieces, 0), more_than_zero(pieces, 1)};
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
