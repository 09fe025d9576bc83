/*
 * Runs pushes and turns push and pull results into per-folder, per-direction records in
 * state.failure_notices, which decides when a failure is worth a notification. Failures of both
 * directions pass through one helper that classifies git's text, records it and words the message.
 * Successes are recorded under the same folder and direction, also when a comparison with the
 * upstream shows that no push is needed.
 */
#include "sync/failure_reports.h"

#include "git/commit_count.h"
#include "git/git_failure.h"
#include "git/git_runner.h"
#include "state/status_report.h"

namespace {
std::string lasting_text() { return std::to_string(kLastingFailure.count()) + " minutes"; }

void tell(AppState& state, AppHandle& app, const Project& project, SyncDirection direction,
          const std::string& git_text) {
    const bool push = direction == SyncDirection::Push;
    // A push rejected because the remote has moved on counts as passing, like a lost network; for
    // a pull only the network does.
    const bool passing = is_unreachable_network(git_text) || (push && is_push_behind_remote(git_text));
    // The lock is a temporary that ends with this statement, so it is not held while the user is
    // notified.
    FailureNotices::Notice notice =
        state.failure_notices.lock()->failed(project.folder, direction, passing, std::chrono::steady_clock::now());
    if (notice == FailureNotices::Notice::None) return;
    const std::string reason = git_reason_line(git_text);
    std::string body = project.name + ": ";
    if (notice == FailureNotices::Notice::Refused)
        body += push ? "GitHub refused the push: " : "the pull from GitHub failed: ";
    else
        body += (push ? "edits have not reached GitHub for " : "pulls from GitHub have failed for ") + lasting_text() + ": ";
    notify_user(app, body + reason);
}

// Whether HEAD holds commits its upstream branch lacks; nothing when git
// cannot say (no upstream, or none by that name any more).
std::optional<bool> ahead_of_upstream(const std::string& folder) {
    // Counts commits reachable from HEAD but not from the upstream: a branch 2 ahead and 5 behind
    // gives 2, hence true; one that is only behind gives 0, hence false.
    Outcome count = run_git_stdout(folder, {"rev-list", "--count", "@{upstream}..HEAD"});
    if (!count.ok) return std::nullopt;
    std::string_view first = count.text;
    std::optional<std::uint32_t> n = parse_commit_count(first.substr(0, first.find('\n')));
    if (!n) return std::nullopt;
    return *n > 0;
}
}  // namespace

PushOutcome push_project(AppState& state, AppHandle& app, const Project& project) {
    Outcome push = run_git(project.folder, {"push"});
    if (!push.ok) return {false, report_push_failure(state, app, project, push.text)};
    state.failure_notices.lock()->succeeded(project.folder, SyncDirection::Push);
    return {true, "Pushed"};
}

std::optional<PushOutcome> push_if_ahead(AppState& state, AppHandle& app, const Project& project) {
    std::optional<bool> ahead = ahead_of_upstream(project.folder);
    // Without an upstream to compare with, the push itself says what is
    // wrong; a branch without a commit yet has nothing to push.
    if (!ahead && run_git(project.folder, {"rev-parse", "--verify", "--quiet", "HEAD"}).ok)
        return push_project(state, app, project);
    if (ahead && *ahead) return push_project(state, app, project);
    // Reached with a count of 0 or with no commit at HEAD; either way nothing is waiting, so
    // earlier push failures stop counting.
    state.failure_notices.lock()->succeeded(project.folder, SyncDirection::Push);
    return std::nullopt;
}

std::string report_push_failure(AppState& state, AppHandle& app, const Project& project, const std::string& git_text) {
    tell(state, app, project, SyncDirection::Push, git_text);
    // The detail is returned even when no notification was due, so the caller can still show why
    // the push failed.
    return std::string(kPushSkippedDetail) + ": " + git_reason_line(git_text);
}

void report_failed_pull(AppState& state, AppHandle& app, const Project& project, const std::string& git_text) {
    tell(state, app, project, SyncDirection::Pull, git_text);
}

void report_good_pull(AppState& state, const Project& project) {
    state.failure_notices.lock()->succeeded(project.folder, SyncDirection::Pull);
}
