#include "sync/commit_cycle.h"

#include <filesystem>

#include <QLoggingCategory>

#include "git/cli_runner.h"
#include "git/git_runner.h"
#include "base/paths.h"
#include "state/status_report.h"
#include "base/text_util.h"

#include <nlohmann/json.hpp>

Q_LOGGING_CATEGORY(lcCommit, "quenby.core.commit", QtWarningMsg)

namespace {
constexpr const char* kCommitMessage = "quenby: sync local edits";
constexpr const char* kNotAWorkTree = "Folder is not a git repository";
constexpr const char* kHistoryFile = ".quenby/_history.json";
constexpr const char* kSnapshotFile = ".quenby/_var_snapshot.json";

// The path's text after the folder's components, exactly as written (the
// platform's separators kept); nothing when the path is not under the folder
// or is the folder itself.
std::optional<std::string> staging_path(const std::string& path, const std::string& folder) {
    auto p = path_components(path);
    auto f = path_components(folder);
    if (!path_lies_under(path, folder) || p.size() == f.size()) return std::nullopt;
    std::string_view rest(p[f.size()].data(), path.data() + path.size() - p[f.size()].data());
    return utf8_lossy(rest);
}

// An untracked file that is gone again (an editor's temporary file) or that
// .gitignore excludes (Thumbs.db, backup files ending in "~") has nothing to
// stage; its failed add must not fail the batch and leave the real edits behind.
// (check-ignore takes paths as they are and refuses the literal option.)
bool git_would_never_stage(const std::string& folder, const std::string& relative) {
    if (run_git(folder, {"--literal-pathspecs", "ls-files", "--error-unmatch", "--", relative}).ok) return false;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(join_path(folder, relative), error))) return true;
    return run_git(folder, {"check-ignore", "-q", "--", relative}).ok;
}

struct Evaluation {
    nlohmann::json fired = nlohmann::json::array();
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
    const nlohmann::json& value = *output.value;
    if (value.is_object()) {
        auto it = value.find("fired");
        if (it != value.end() && it->is_array()) evaluation.fired = *it;
    }
    // The script has just rewritten these; their change events must not start another cycle.
    for (const char* relative : {kHistoryFile, kSnapshotFile}) {
        std::string file = join_path(project.folder, relative);
        if (auto digest = file_sha256_hex(file)) self_writes[file] = *digest;
    }
    return evaluation;
}

void fail_cycle(AppState& state, AppHandle& app, const Project& project, const std::string& text) {
    std::string status = contains(ascii_lower(text), "conflict") ? "conflict" : "invalid";
    qCDebug(lcCommit) << "cycle failed for" << project.id.c_str() << status.c_str();
    set_project_status(state, app, project.id, status, text);
    notify_user(app, project.name + ": " + text);
}
}  // namespace

std::optional<std::string> relative_markdown_path(const std::string& path, const std::string& folder) {
    std::optional<std::string> relative = path_relative_to(path, folder, '/');
    if (!relative) return std::nullopt;
    std::string text = utf8_lossy(*relative);
    for (char& c : text)
        if (c == '\\') c = '/';
    if (!text.ends_with(".md")) return std::nullopt;
    return text;
}

void run_commit_cycle(AppState& state, AppHandle& app, const Project& project, const std::vector<std::string>& batch,
                      SelfWrites& self_writes) {
    std::vector<std::string> markdown;
    for (const auto& path : batch)
        if (auto relative = relative_markdown_path(path, project.folder)) markdown.push_back(*relative);

    set_project_status(state, app, project.id, "syncing", "Committing");

    Evaluation evaluation;
    if (!markdown.empty()) evaluation = evaluate_project(project, markdown, self_writes);

    const std::string& folder = project.folder;
    if (!run_git(folder, {"rev-parse", "--is-inside-work-tree"}).ok) return fail_cycle(state, app, project, kNotAWorkTree);

    for (const auto& path : batch) {
        // A change reported on the folder itself names no file to stage.
        std::optional<std::string> relative = staging_path(path, folder);
        if (!relative) continue;
        // Literal: a file named "*.md" or ":!x" must not stage other files.
        Outcome add = run_git(folder, {"--literal-pathspecs", "add", "--", *relative});
        if (!add.ok && !git_would_never_stage(folder, *relative)) return fail_cycle(state, app, project, add.text);
    }

    // The history file is the script's own bookkeeping and is never committed
    // from here; the snapshot goes in with the edits.
    run_git(folder, {"add", "--", ".quenby"});
    run_git(folder, {"restore", "--staged", "--worktree", "--", kHistoryFile});

    Outcome status = run_git(folder, {"status", "--porcelain"});
    if (!status.ok) return fail_cycle(state, app, project, status.text);
    if (trim_unicode(status.text).empty()) {
        set_project_status(state, app, project.id, "synced", "Nothing to commit");
        return;
    }

    Outcome commit = run_git(folder, {"commit", "-m", kCommitMessage});
    if (!commit.ok) return fail_cycle(state, app, project, commit.text);
    Outcome head = run_git_stdout(folder, {"rev-parse", "HEAD"});
    if (!head.ok) return fail_cycle(state, app, project, head.text);
    std::string hash = trim_unicode(head.text);

    std::string push = run_git(folder, {"push"}).ok ? "Pushed" : "Committed (push skipped)";

    if (evaluation.error) {
        set_project_status(state, app, project.id, "invalid", push + "; " + *evaluation.error);
        notify_user(app, "Trigger evaluate failed: " + *evaluation.error);
    } else if (!evaluation.fired.empty()) {
        std::string n = std::to_string(evaluation.fired.size());
        set_project_status(state, app, project.id, "synced", push + "; " + n + " trigger(s)");
        notify_user(app, project.name + " matched " + n + " trigger(s) \u2014 signing cloud invoke");
        // nlohmann's object keeps its keys in byte order, as the page expects.
        nlohmann::json payload = {{"cloudProjectId", project.cloud_project_id},
                                  {"commit", hash},
                                  {"fired", evaluation.fired},
                                  {"folder", project.folder},
                                  {"localProjectId", project.id}};
        app.emit_event("triggers_fired", payload);
    } else {
        set_project_status(state, app, project.id, "synced", push + "; knowledge-base only");
    }
    app.emit_event("history", project.id);
}
