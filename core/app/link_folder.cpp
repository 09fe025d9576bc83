#include "app/link_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/build_constants.h"
#include "git/cli_runner.h"
#include "config/config_store.h"
#include "git/git_failure.h"
#include "git/git_request.h"
#include "git/git_runner.h"
#include "git/kept_local_files.h"
#include "watch/ignored_paths.h"
#include "repo/os_metadata_ignore.h"
#include "git/process_runner.h"
#include "state/events.h"
#include "state/status_report.h"
#include "sync/failure_reports.h"
#include "base/text_util.h"

namespace {

const char* const kNoRepository =
    "This project has no GitHub repository yet. Add one on the website, then link a folder.";
const char* const kNotACheckout =
    "This folder is not a checkout of the GitHub repo. Pick the folder where it is already cloned, "
    "or an empty folder so Quenby can clone it.";

// An existing checkout: its origin must name the same repository; then pull.
// `kept` names the copies of the user's own files the pull replaced.
Outcome pull_existing_checkout(const std::string& folder, const std::string& slug, KeptFiles& kept) {
    Outcome origin = run_git_stdout(folder, {"remote", "get-url", "origin"});
    if (!origin.ok)
        return Outcome::failure("This folder is a git repo without a GitHub remote. Choose an empty folder to clone " +
                                slug + ".");
    if (github_slug_from_remote(origin.text) != slug)
        return Outcome::failure("This folder is already a git repo for " + trim_unicode(origin.text) +
                                ". Choose that project's checkout, or an empty folder to clone " + slug + ".");
    Outcome pull = git_pull_rebase(folder, &kept);
    if (!pull.ok) return pull;
    return Outcome::success(with_kept_files("Pulled " + slug + " at " + pull.text + ".", kept));
}

// True when the folder can be listed and holds nothing but Finder's metadata file.
bool is_empty_clone_target(const std::string& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return false;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;  // an entry that cannot be read is skipped; git judges the rest
        if (it->path().filename().string() != IGNORED_FILE_NAME) return false;
    }
    return true;
}

// gh reads a text with ":" as an address and "host/owner/repo" as naming a host
// of its own, while git's address below always names the GitHub host; so gh
// only ever resolves a plain owner/repo.
bool is_owner_repo(const std::string& slug) {
    return std::count(slug.begin(), slug.end(), '/') == 1 && slug.find(':') == std::string::npos;
}

// gh hands every text after the repository to `git clone`, and takes the first
// as the directory only when it does not begin with "-" (otherwise it becomes a
// git option). "--" only ends gh's own options, so a folder or slug that
// begins with "-" is never given to gh: git below receives it after its "--".
bool clone_with_gh(const std::string& slug, const std::string& folder) {
    if (!is_owner_repo(slug) || slug.starts_with('-') || folder.starts_with('-')) return false;
    return run_process(git_wrapper_request("gh", {"repo", "clone", "--", slug, folder}, remote_limits().clone))
        .succeeded();
}

Outcome clone_into_empty_folder(const std::string& folder, const std::string& slug) {
    if (!is_empty_clone_target(folder)) return Outcome::failure(kNotACheckout);
    if (!clone_with_gh(slug, folder)) {
        std::string address = std::string("https://") + kGithubHost + "/" + slug + ".git";
        ProcessRequest request = git_request(std::nullopt, {"clone", "--", address, folder});
        ProcessResult run = run_process(request);
        if (!run.started)
            return Outcome::failure("Could not clone " + slug + ": " + git_start_failure_text(std::nullopt, run.start_error));
        if (run.timed_out)
            return Outcome::failure("Could not clone " + slug + ". " + timed_out_text(request.args, *request.time_limit));
        if (!run.succeeded())
            return Outcome::failure("Could not clone " + slug + ". " + trim_unicode(combined_output(run)));
    }
    std::string short_hash = git_output_trimmed(folder, {"rev-parse", "--short", "HEAD"}).value_or("");
    return Outcome::success("Cloned " + slug + " (" + short_hash + ").");
}

std::string with_ignore_block_outcome(std::string message, const IgnoreBlockOutcome& outcome) {
    switch (outcome.kind) {
    case IgnoreBlockOutcome::Kind::Nothing:
        break;
    case IgnoreBlockOutcome::Kind::Message:
        message += " " + outcome.text;
        break;
    case IgnoreBlockOutcome::Kind::Error:
        message += " Could not update .gitignore: " + outcome.text;
        break;
    }
    return message;
}

}  // namespace

void drop_projects_with_folder_or_id(std::vector<Project>& projects, const std::string& folder,
                                     const std::string& id) {
    std::erase_if(projects, [&](const Project& p) { return p.folder == folder || p.id == id; });
}

Outcome link_folder(AppState& state, AppHandle& app, const std::string& folder, const std::string& name,
                    const std::string& github_repo, bool team, const std::optional<std::string>& cloud_project_id) {
    const std::string slug = github_slug_from_remote(github_repo);
    if (slug.find('/') == std::string::npos) return Outcome::failure(kNoRepository);

    // Only whether git sees a work tree counts; a missing folder is a clone
    // candidate too. Git missing, or refusing the folder for its owner, is
    // said as it is: neither is about the folder's content.
    Outcome inside = run_git(folder, {"rev-parse", "--is-inside-work-tree"});
    if (!inside.ok && classify_git_failure(inside.text) != GitFailure::FolderMissing)
        if (std::optional<std::string> reason = unusable_repository_reason(inside.text))
            return Outcome::failure(*reason);
    KeptFiles kept;
    Outcome got = inside.ok ? pull_existing_checkout(folder, slug, kept) : clone_into_empty_folder(folder, slug);
    if (!kept.empty()) notify_user(app, kept_files_notification(name, kept));
    if (!got.ok) return got;

    // The folder may be watched already (linked again, or inside another
    // linked folder): the worker must know the block's write for ours.
    auto tell_worker = [&state](const std::string& path, const std::string& digest) {
        auto tx = state.tx.lock();
        (void)tx->send(ExpectWrite{path, digest});
    };
    const IgnoreBlockOutcome ignore_block = ensure_os_metadata_gitignore(folder, tell_worker);
    std::string message = with_ignore_block_outcome(got.text, ignore_block);
    (void)run_cli({"seed-snapshot", folder});  // a failed seed does not stop the link

    Project record;
    record.id = cloud_project_id && !cloud_project_id->empty() ? *cloud_project_id : "p-" + folder;
    record.name = name;
    record.folder = folder;
    record.github_repo = github_repo;
    record.team = team;
    record.cloud_project_id = cloud_project_id.value_or("");
    // The block's commit waits to be pushed: the folder is linked, not synced.
    if (ignore_block.push_failure) report_push_failure(state, app, record, *ignore_block.push_failure);

    // One config hold for record, save, Watch and status, so the worker's next
    // copy of the projects already owns the folder it is told to watch.
    auto config = state.config.lock();
    drop_projects_with_folder_or_id(config->projects, folder, record.id);
    config->projects.push_back(record);
    save_config(state.config_path, *config);
    if (!folder.empty()) {
        auto tx = state.tx.lock();
        (void)tx->send(Watch{folder});
    }
    set_project_status(state, app, record.id, ignore_block.push_failure ? ProjectState::Pending : ProjectState::Synced,
                       message);
    emit_history(app, record.id);
    return Outcome::success(message);
}
