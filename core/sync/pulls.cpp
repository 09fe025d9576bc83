#include "sync/pulls.h"


#include "base/build_constants.h"
#include "config/projects_lookup.h"
#include "git/git_failure.h"
#include "git/git_runner.h"
#include "git/kept_local_files.h"
#include "base/paths.h"
#include "state/events.h"
#include "state/status_report.h"
#include "sync/failure_reports.h"
#include "sync/folder_presence.h"
#include "sync/folder_waits.h"
#include "base/text_util.h"

namespace {
// Sets the classified status and notifies for a conflict, or tells the
// failure rule of any other failed pull; returns the detail.
std::string report_pull_failure(AppState& state, AppHandle& app, const Project& project, const std::string& text) {
    if (told_folder_missing(state, app, project, text)) return folder_not_found_text(project.folder);
    PullFailure failure = classify_pull_failure(text);
    set_project_status(state, app, project.id, failure.state, failure.detail);
    if (failure.notify) notify_user(app, conflict_notification(project.name));
    if (failure.state == ProjectState::Pending) report_failed_pull(state, app, project, text);
    return failure.detail;
}

// A good pull's status: a push that fails after it leaves the project pending.
std::pair<ProjectState, std::string> after_good_pull(AppState& state, AppHandle& app, const Project& project,
                                                     const std::string& pulled_detail) {
    report_good_pull(state, project);
    // Commits an earlier push could not carry (no network, a teammate's push
    // first, a refusal) go up now.
    std::optional<PushOutcome> push = push_if_ahead(state, app, project);
    if (push && !push->pushed) return {ProjectState::Pending, push->detail};
    return {ProjectState::Synced, pulled_detail};
}

// One notification for a pull that replaced files of the user's, naming where the copies are.
void tell_kept_files(AppHandle& app, const Project& project, const KeptFiles& kept) {
    if (!kept.empty()) notify_user(app, kept_files_notification(project.name, kept));
}

bool same_folder(std::string_view a, std::string_view b) { return !PathLess{}(a, b) && !PathLess{}(b, a); }

// True when a pending path belongs to this folder itself: one under a linked
// folder nested in it is that folder's edit, which a pull here leaves alone.
bool has_own_pending_path(const PendingChanges& pending_changes, const std::vector<Project>& projects,
                          const std::string& folder) {
    // Component order keeps every path under the folder in one run starting at
    // the first key not less than the folder itself; ".." counts lexically in
    // both, as the watcher's paths name the folder's normal form.
    for (auto it = pending_changes.lower_bound(folder);
         it != pending_changes.end() && path_lies_under(it->first, folder); ++it) {
        std::optional<PathOwner> owner = owning_project(projects, it->first);
        if (owner && same_folder(projects[owner->index].folder, folder)) return true;
    }
    return false;
}

// True when the folder's own pending edits hold this pass back, which is
// counted; after kMaxHeldBackPulls passes in a row they no longer do.
bool pending_edits_hold_pull_back(const PendingChanges& pending_changes, const std::vector<Project>& projects,
                                  const std::string& folder, HeldBackPulls& held_back) {
    if (!has_own_pending_path(pending_changes, projects, folder)) return false;
    unsigned& passes = held_back[folder];
    if (passes >= kMaxHeldBackPulls) return false;
    ++passes;
    return true;
}

}  // namespace

PullFailure classify_pull_failure(const std::string& text) {
    const GitFailure failure = classify_git_failure(text);
    if (failure == GitFailure::NotARepository)
        return {ProjectState::Invalid,
                "This folder is not a git checkout. Unlink it and pick the repo folder, or an empty folder to clone.",
                false};
    if (failure == GitFailure::Conflict) return {ProjectState::Conflict, text, true};
    if (failure == GitFailure::DubiousOwnership) return {ProjectState::Pending, git_reason_line(text), false};
    return {ProjectState::Pending, text, false};
}

std::string conflict_notification(const std::string& project_name) {
    return project_name + " has a merge conflict. Open " + kProductName + " and choose which version to keep.";
}

void run_timed_pull(AppState& state, AppHandle& app, const std::vector<Project>& projects,
                    const PendingChanges& pending_changes) {
    HeldBackPulls first_pass;
    run_timed_pull(state, app, projects, pending_changes, first_pass);
}

void run_timed_pull(AppState& state, AppHandle& app, const std::vector<Project>& projects,
                    const PendingChanges& pending_changes, HeldBackPulls& held_back) {
    for (const Project& project : projects) {
        if (project.folder.empty() || pending_edits_hold_pull_back(pending_changes, projects, project.folder, held_back))
            continue;
        if (check_folder_presence(state, app, project) == FolderPresence::Missing) continue;
        // A pull now would fail and turn "conflict" into a network-like
        // "pending", or take over what the user is doing.
        if (folder_waits(state, app, project)) continue;
        held_back.erase(project.folder);
        KeptFiles kept;
        Outcome pull = git_pull_rebase(project.folder, &kept);
        if (!pull.ok) {
            report_pull_failure(state, app, project, pull.text);
            tell_kept_files(app, project, kept);
            continue;
        }
        auto [status, detail] = after_good_pull(state, app, project, "Pulled");
        set_project_status(state, app, project.id, status, with_kept_files(detail, kept));
        tell_kept_files(app, project, kept);
        emit_history(app, project.id);
    }
}

std::vector<SyncResult> sync_now(AppState& state, AppHandle& app) {
    std::vector<Project> projects = state.config.lock()->projects;
    std::vector<SyncResult> results;
    for (const Project& project : projects) {
        if (project.folder.empty()) continue;
        if (check_folder_presence(state, app, project) == FolderPresence::Missing) {
            results.push_back({project.id, project.cloud_project_id, false, folder_not_found_text(project.folder)});
            continue;
        }
        if (std::optional<std::string> waiting = folder_waits(state, app, project)) {
            results.push_back({project.id, project.cloud_project_id, false, std::move(*waiting)});
            continue;
        }
        set_project_status(state, app, project.id, ProjectState::Syncing, "Syncing with GitHub");
        KeptFiles kept;
        Outcome pull = git_pull_rebase(project.folder, &kept);
        if (pull.ok) {
            auto [status, pulled] = after_good_pull(state, app, project, "Pulled from GitHub");
            std::string detail = with_kept_files(pulled, kept);
            set_project_status(state, app, project.id, status, detail);
            results.push_back({project.id, project.cloud_project_id, status == ProjectState::Synced, std::move(detail)});
        } else {
            std::string detail = report_pull_failure(state, app, project, pull.text);
            results.push_back({project.id, project.cloud_project_id, false, std::move(detail)});
        }
        tell_kept_files(app, project, kept);
    }
    (void)state.tx.lock()->send(SyncNow{});
    emit_status(app, ProjectState::Synced);
    return results;
}
