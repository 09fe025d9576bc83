#include "sync/commit_cycle.h"

#include <algorithm>
#include <filesystem>

#include <QLoggingCategory>

#include "git/cli_runner.h"
#include "base/atomic_file.h"
#include "sync/batch_staging.h"
#include "sync/committed_blobs.h"
#include "sync/failure_reports.h"
#include "sync/fired_elements.h"
#include "sync/folder_presence.h"
#include "sync/script_folder_reset.h"
#include "base/file_digest.h"
#include "git/git_failure.h"
#include "git/git_runner.h"
#include "git/own_commit.h"
#include "base/paths.h"
#include "base/regular_file.h"
#include "state/events.h"
#include "state/status_report.h"
#include "base/text_util.h"

#include <nlohmann/json.hpp>

Q_LOGGING_CATEGORY(lcCommit, "quenby.core.commit", QtWarningMsg)

namespace {
constexpr const char* kCommitMessage = "quenby: sync local edits";
constexpr const char* kNotAWorkTree = "Folder is not a git repository";
constexpr const char* kHistoryFile = ".quenby/_history.json";
constexpr const char* kSnapshotFile = ".quenby/_var_snapshot.json";

// The path's text below the folder, its bytes unchanged (git must find the
// file by them); nothing for the folder itself or a path outside it.
std::optional<std::string> staging_path(const std::string& path, const std::string& folder) {
    std::optional<std::string> rest = path_text_below(path, folder);
    if (!rest || rest->empty()) return std::nullopt;
    return rest;
}

// What the user reads about one path the cycle could not commit.
std::string refusal_text(const StagingRefusal& refusal) {
    const std::string shown = utf8_lossy(refusal.name);
    if (refusal.too_large) return shown + " is larger than GitHub's 100 MB file limit and was not committed.";
    return shown + " could not be staged and was not committed: " + trim_unicode(refusal.git_text);
}

// Every refusal, one to a line; "" when there is none.
std::string refusals_text(const std::vector<StagingRefusal>& refused) {
    std::string text;
    for (const StagingRefusal& refusal : refused) text += (text.empty() ? "" : "\n") + refusal_text(refusal);
    return text;
}

// The history file back at its committed content, written in process so
// that the index is not rewritten for it. Not committed at all: removed, as
// a restore from HEAD would. Its change event comes back under ".quenby"
// and is dropped there. HEAD is only asked when it may hold the file, and not
// at all when the index names the same object (`object`, when known).
void restore_history_file(const std::string& folder, bool was_staged_with_folder, bool maybe_committed, bool born,
                          const std::string& object) {
    const std::string file = join_path(folder, kHistoryFile);
    std::optional<std::string> committed;
    if (maybe_committed && born && !object.empty()) {
        committed = committed_blob(folder, object);
    } else if (maybe_committed && born) {
        ProcessResult shown = run_git_process(folder, {"cat-file", "blob", std::string("HEAD:./") + kHistoryFile});
        if (shown.succeeded()) committed = std::move(shown.out);
    }
    if (!committed) {
        // An unborn branch has nothing to restore from, and a folder the add
        // left out never had the file in the index to take it from.
        if (was_staged_with_folder && born) {
            std::error_code error;
            std::filesystem::remove(file, error);
        }
        return;
    }
    std::optional<std::string> current = read_regular_file(file);
    if (!current || *current != *committed) replace_file_unfollowed(file, *committed);
}

struct Evaluation {
    std::vector<std::string> fired;  // each element as the script wrote it
    std::optional<std::string> error;
};

// One JSON value with nothing but blank, tab, CR or LF around it. The reader
// would skip a byte-order mark on its own; the script must not print one.
Result<nlohmann::json> read_script_output(const std::string& text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        return Result<nlohmann::json>::failure("unexpected byte-order mark before the JSON value");
    try {
        return Result<nlohmann::json>::success(nlohmann::json::parse(text));
    } catch (const nlohmann::json::exception& e) {
        return Result<nlohmann::json>::failure(e.what());
    }
}

Evaluation evaluate_project(const Project& project, const std::vector<std::string>& markdown, SelfWrites& self_writes) {
    Evaluation evaluation;
    std::string joined;
    for (const auto& m : markdown) {
        if (!joined.empty()) joined += ',';
        joined += m;
    }
    Outcome run = run_cli({"evaluate-project", "--root", project.folder, "--paths", joined, "--commit", ""});
    if (!run.ok) {
        evaluation.error = run.text;
        return evaluation;
    }
    Result<nlohmann::json> output = read_script_output(run.text);
    if (!output.ok()) {
        evaluation.error = output.error;
        return evaluation;
    }
    evaluation.fired = fired_elements(run.text);
    // The script has just rewritten these; their change events must not start another cycle.
    for (const char* relative : {kHistoryFile, kSnapshotFile}) {
        std::string file = join_path(project.folder, relative);
        if (auto digest = file_sha256_hex(file)) self_writes[file] = *digest;
    }
    return evaluation;
}

// `told`: the failure the status showed before a retry, if any.
CycleEnd fail_cycle(AppState& state, AppHandle& app, const Project& project, const std::string& text,
                    const std::optional<std::string>& told) {
    ProjectState status =
        classify_git_failure(text) == GitFailure::Conflict ? ProjectState::Conflict : ProjectState::Invalid;
    qCDebug(lcCommit) << "cycle failed for" << project.id.c_str() << project_state_text(status).data();
    set_project_status(state, app, project.id, status, text);
    if (text != told) notify_user(app, project.name + ": " + text);
    return CycleEnd::Failed;
}

// Commits an earlier push could not carry go up now, so that "Nothing to
// commit" never hides them.
void report_nothing_to_commit(AppState& state, AppHandle& app, const Project& project) {
    std::optional<PushOutcome> push = push_if_ahead(state, app, project);
    if (!push)
        set_project_status(state, app, project.id, ProjectState::Synced, "Nothing to commit");
    else
        set_project_status(state, app, project.id, push->pushed ? ProjectState::Synced : ProjectState::Pending,
                           push->detail);
}
}  // namespace

std::optional<std::string> relative_markdown_path(const std::string& path, const std::string& folder) {
    std::optional<std::string> relative = path_relative_to(path, folder, '/');
    if (!relative) return std::nullopt;
    std::string text = utf8_lossy(*relative);
    if (!text.ends_with(".md")) return std::nullopt;
    return text;
}

CycleEnd run_commit_cycle(AppState& state, AppHandle& app, const Project& project, const std::vector<std::string>& batch,
                          SelfWrites& self_writes, bool retry) {
    std::vector<std::string> markdown;
    for (const auto& path : batch)
        if (auto relative = relative_markdown_path(path, project.folder)) markdown.push_back(*relative);

    std::optional<std::string> told;
    if (retry) {
        auto statuses = state.statuses.lock();
        if (auto found = statuses->find(project.id); found != statuses->end()) told = found->second.detail;
    }
    auto fail = [&](const std::string& text) { return fail_cycle(state, app, project, text, told); };
    set_project_status(state, app, project.id, ProjectState::Syncing, "Committing");

    const std::string& folder = project.folder;
    // Taken before the script writes, so that a cycle that commits nothing
    // removes only what the script created.
    const ScriptFolderEntries script_folder_before = script_folder_entries(folder);
    Evaluation evaluation;
    if (!markdown.empty()) evaluation = evaluate_project(project, markdown, self_writes);

    Result<RepoFacts> facts = read_repo_facts(folder);
    if (!facts.ok()) {
        if (told_folder_missing(state, app, project, facts.error)) return CycleEnd::Failed;
        return fail(unusable_repository_reason(facts.error).value_or(kNotAWorkTree));
    }

    std::vector<std::string> relative;
    for (const auto& path : batch)
        // A change reported on the folder itself names no file to stage.
        if (std::optional<std::string> r = staging_path(path, folder)) relative.push_back(std::move(*r));
    BatchStaging staging = stage_batch(folder, relative, facts.value->index_file);
    if (!staging.outcome.ok) return fail(staging.outcome.text);
    // Told once, when the cycle is done; their paths are not tried again
    // until a new change brings them back.
    const std::string refused = refusals_text(staging.refused);

    // Only what this cycle staged counts, and only that is committed: what
    // the user staged by hand stays staged. The script's folder alone is not
    // an edit: a pulled page rewrites the snapshot.
    Result<StagedChanges> staged = read_staged_changes(folder, *facts.value);
    if (!staged.ok()) return fail(staged.error);

    // The history file is the script's own bookkeeping and is never committed
    // from here (the staging left it out); the snapshot goes in with the edits.
    // HEAD holds it only if the index does, or if a removal of it is staged.
    const bool history_staged =
        std::find(staged.value->below.begin(), staged.value->below.end(), kHistoryFile) != staged.value->below.end();
    restore_history_file(folder, staging.script_folder_staged, staging.history_tracked || history_staged,
                         staged.value->born, history_staged ? "" : staging.history_object);

    std::vector<std::string> left_out;
    for (const StagingRefusal& refusal : staging.refused) left_out.push_back(refusal.name);
    std::vector<std::string> ours = names_within(staged.value->below, staging.batch_names, left_out);
    const std::vector<std::string> script = names_within(staged.value->below, staging.script_names);
    if (ours.empty()) {
        if (!script.empty()) unstage_names(folder, script);
        reset_script_folder(folder, script_folder_before);
        if (refused.empty()) {
            report_nothing_to_commit(state, app, project);
        } else {
            set_project_status(state, app, project.id, ProjectState::Invalid, refused);
            notify_user(app, refused);
        }
        return CycleEnd::Done;
    }
    ours.insert(ours.end(), script.begin(), script.end());

    OwnCommit commit = commit_ours(folder, kCommitMessage, *staged.value, ours);
    if (commit.kind == OwnCommit::Kind::Failed) return fail(commit.text);
    std::string hash = commit.hash;
    if (hash.empty()) {
        Outcome head = run_git_stdout(folder, {"rev-parse", "HEAD"});
        if (!head.ok) return fail(head.text);
        hash = trim_unicode(head.text);
    }

    PushOutcome pushed = push_project(state, app, project);
    const std::string& push = pushed.detail;
    // Edits that did not reach the remote are never "synced".
    ProjectState outcome = pushed.pushed ? ProjectState::Synced : ProjectState::Pending;
    std::string detail;
    std::optional<std::string> note;
    if (evaluation.error) {
        outcome = ProjectState::Invalid;
        detail = push + "; " + *evaluation.error;
        note = "Trigger evaluate failed: " + *evaluation.error;
    } else if (!evaluation.fired.empty()) {
        std::string n = std::to_string(evaluation.fired.size());
        detail = push + "; " + n + " trigger(s)";
        note = project.name + " matched " + n + " trigger(s) \u2014 signing cloud invoke";
    } else {
        detail = push + "; knowledge-base only";
    }
    // A file left out keeps the folder from being in step, whatever went in.
    if (!refused.empty()) {
        outcome = ProjectState::Invalid;
        detail += "\n" + refused;
    }
    set_project_status(state, app, project.id, outcome, detail);
    if (note) notify_user(app, *note);
    if (!refused.empty()) notify_user(app, refused);
    if (!evaluation.error && !evaluation.fired.empty())
        emit_triggers_fired(app, {project.id, project.cloud_project_id, hash, project.folder, evaluation.fired});
    emit_history(app, project.id);
    return CycleEnd::Done;
}
