#pragma once
// Git with the commit author, and small repository helpers built on it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/file_digest.h"  // file_sha256_hex, long declared here
#include "base/result.h"
#include "git/process_runner.h"

struct KeptFiles;  // kept_local_files.h

// Runs git in `folder` with "-c user.name=… -c user.email=…" before `args`.
// Success or failure with stdout then stderr (lossy UTF-8, untrimmed); a failed
// start gives the operating system's text. Never prompts; a run that talks to
// a remote is stopped at its ceiling (git_request.h) with a "timed out" text.
// A stale index.lock is removed and the run retried once (stale_index_lock.h).
Outcome run_git(const std::string& folder, const std::vector<std::string>& args);

// The same run with `input` on git's standard input, which then ends (for
// "--pathspec-from-file=-" and "--stdin" options).
Outcome run_git_with_input(const std::string& folder, const std::vector<std::string>& args, const std::string& input);

// The same run for parsers: success with standard output alone (lossy UTF-8,
// untrimmed), so a warning or trace on standard error is never read as data;
// failure with the joined text, for messages.
Outcome run_git_stdout(const std::string& folder, const std::vector<std::string>& args);

// The same run answered as the raw result (exit code, stdout and stderr apart)
// for callers that read git's exit code or its streams themselves.
ProcessResult run_git_process(const std::string& folder, const std::vector<std::string>& args,
                              const std::optional<std::string>& input = std::nullopt);

// Variables added to git's environment for one run.
using GitEnv = std::vector<std::pair<std::string, std::string>>;

// The same run with `env` added (and `input`, as above), for work on an index
// of our own (GIT_INDEX_FILE).
Outcome run_git_with_env(const std::string& folder, const std::vector<std::string>& args, const GitEnv& env,
                         const std::optional<std::string>& input = std::nullopt);

// Pulls with rebase and autostash (pull_onto_upstream.h), then the new HEAD's
// full hash. The pull's autostash is looked after as pull_keeping_autostash
// (autostash.h) says; a rebase it leaves stopped partway is undone at once
// (run_marked_pull, interrupted_rebase.h). `kept` (when given) names the
// copies of the user's own files the pull replaced; a failure's text already
// ends with where they are.
Outcome git_pull_rebase(const std::string& folder, KeptFiles* kept = nullptr);

// The trimmed standard output of a successful run, or nothing when it failed or is blank.
std::optional<std::string> git_output_trimmed(const std::string& folder, const std::vector<std::string>& args);

// The content of `path` at index stage `stage`, or "" when git cannot show it.
std::string git_show_stage(const std::string& folder, int stage, const std::string& path);

// Any GitHub remote form reduced to a lower-case owner/repo (possibly empty or without "/").
std::string github_slug_from_remote(const std::string& remote);
