/*
 * Turns a list of git arguments into a finished run and gives each caller the part of the answer
 * it needs. Every git run here goes through run_git_full, which adds the commit identity and
 * handles a stale lock; run_git_once beneath it starts the process and sorts its end into a
 * GitRun. The public run functions differ in what they pass in and which GitRun field they return,
 * and the pull and lookup helpers build on them.
 */
#include "git/git_runner.h"

#include "base/build_constants.h"
#include "git/autostash.h"
#include "git/git_author.h"
#include "git/git_failure.h"
#include "git/git_request.h"
#include "git/kept_local_files.h"
#include "git/pull_onto_upstream.h"
#include "git/interrupted_rebase.h"
#include "git/process_runner.h"
#include "git/stale_index_lock.h"
#include "base/text_util.h"

namespace {
// `out` stays empty when git did not start or hit its ceiling; a run that exits with an error
// still fills it.
struct GitRun {
    Outcome outcome;    // the joined text, for messages
    std::string out;    // standard output alone, for parsers
    ProcessResult raw;  // exit code and both streams apart
};

GitRun run_git_once(const std::string& folder, const std::vector<std::string>& full_args,
                    const std::optional<std::string>& input, const GitEnv& env) {
    ProcessRequest request = git_request(folder, full_args);
    request.stdin_data = input;
    request.extra_env.insert(request.extra_env.end(), env.begin(), env.end());
    ProcessResult run = run_process(request);
    if (!run.started) {
        run.start_error = git_start_failure_text(folder, run.start_error);
        // Braced initialisers are evaluated left to right, so start_error is read before `run` is
        // moved from.
        return {Outcome::failure(run.start_error), {}, std::move(run)};
    }
    std::string text = combined_output(run);
    if (run.timed_out)
        return {Outcome::failure(text + timed_out_text(full_args, *request.time_limit)), {}, std::move(run)};
    std::string out = utf8_lossy(run.out);
    Outcome outcome = run.succeeded() ? Outcome::success(std::move(text)) : Outcome::failure(std::move(text));
    return {std::move(outcome), std::move(out), std::move(run)};
}

GitRun run_git_full(const std::string& folder, const std::vector<std::string>& args,
                    const std::optional<std::string>& input = std::nullopt, const GitEnv& env = {}) {
    GitAuthor author = copy_git_author();
    // Name and email fall back separately, so a set name survives a missing email. Git refuses to
    // commit under an empty name.
    if (author.name.empty()) author.name = kProductName;
    if (author.email.empty()) author.email = kPlaceholderEmail;

    // Git accepts "-c" only ahead of the subcommand, and values given this way win over its
    // configuration files.
    std::vector<std::string> full_args = {"-c", "user.name=" + author.name, "-c", "user.email=" + author.email};
    full_args.insert(full_args.end(), args.begin(), args.end());
    GitRun run = run_git_once(folder, full_args, input, env);
    // A lock a crash left behind would refuse every later run in this
    // repository; once it is known stale, one retry.
    if (!run.outcome.ok && remove_stale_index_lock(folder, run.outcome.text)) {
        leave_git_note(folder, kStaleLockNote);
        // Arguments, input and environment go again unchanged, and this result stands even if it
        // fails too.
        run = run_git_once(folder, full_args, input, env);
    }
    return run;
}
}  // namespace

Outcome run_git(const std::string& folder, const std::vector<std::string>& args) {
    return run_git_full(folder, args).outcome;
}

Outcome run_git_with_input(const std::string& folder, const std::vector<std::string>& args, const std::string& input) {
    return run_git_full(folder, args, input).outcome;
}

ProcessResult run_git_process(const std::string& folder, const std::vector<std::string>& args,
                              const std::optional<std::string>& input) {
    // The streams keep git's own bytes, which path lists need. The timed-out sentence is only in
    // the Outcome, so callers here must look at the result's own fields.
    return run_git_full(folder, args, input).raw;
}

Outcome run_git_with_env(const std::string& folder, const std::vector<std::string>& args, const GitEnv& env,
                         const std::optional<std::string>& input) {
    return run_git_full(folder, args, input, env).outcome;
}

Outcome run_git_stdout(const std::string& folder, const std::vector<std::string>& args) {
    GitRun run = run_git_full(folder, args);
    if (!run.outcome.ok) return run.outcome;
    return Outcome::success(std::move(run.out));
}

Outcome git_pull_rebase(const std::string& folder, KeptFiles* kept) {
    KeptFiles kept_here;
    KeptFiles& kept_files = kept ? *kept : kept_here;
    // The marker wraps the autostash care, so a stopped rebase is undone only after
    // pull_keeping_autostash has returned.
    Outcome pull = run_marked_pull(folder, [&] {
        return pull_keeping_autostash(folder, [&] { return pull_onto_upstream(folder, kept_files); });
    });
    if (!pull.ok) return Outcome::failure(with_kept_files(pull.text, kept_files));
    Outcome head = run_git_stdout(folder, {"rev-parse", "HEAD"});
    if (!head.ok) return head;
    return Outcome::success(trim_unicode(head.text));
}

std::optional<std::string> git_output_trimmed(const std::string& folder, const std::vector<std::string>& args) {
    Outcome run = run_git_stdout(folder, args);
    if (!run.ok) return std::nullopt;
    std::string trimmed = trim_unicode(run.text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::string git_show_stage(const std::string& folder, int stage, const std::string& path) {
    // Stage 2 of "src/a.c" is asked for as ":2:src/a.c". An empty file and a failed run both give
    // "".
    Outcome run = run_git_stdout(folder, {"show", std::string(":").append(std::to_string(stage)).append(":").append(path)});
    return run.ok ? run.text : std::string();
}

std::string github_slug_from_remote(const std::string& remote) {
    std::string s = trim_unicode(remote);
    while (s.ends_with("/")) s.pop_back();
    while (s.ends_with(".git")) s.resize(s.size() - 4);

    const std::string host = kGithubHost;
    const std::string ssh_short = std::string("git@").append(host).append(":");
    const std::string ssh_url = std::string("ssh://git@").append(host).append("/");
    const std::string marker = host + "/";
    std::string rest;
    if (s.starts_with(ssh_short)) {
        rest = s.substr(ssh_short.size());
    } else if (s.starts_with(ssh_url)) {
        rest = s.substr(ssh_url.size());
    } else if (auto at = s.find(marker); at != std::string::npos) {
        auto begin = at + marker.size();
        auto next = s.find(marker, begin);
        rest = s.substr(begin, next == std::string::npos ? std::string::npos : next - begin);
    } else {
        // No host form matched, so a plain "owner/repo" passes through whole.
        rest = s;
    }
    while (rest.starts_with("/")) rest.erase(0, 1);
    while (rest.ends_with("/")) rest.pop_back();
    return ascii_lower(rest);
}
