#include "git/own_commit.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "base/paths.h"
#include "base/text_util.h"
#include "git/git_folder.h"
#include "git/git_runner.h"
#include "git/head_file.h"

namespace {
// The state files of an operation the user has under way (as in has_unfinished_operation).
constexpr const char* kOperationFiles[] = {"rebase-merge", "rebase-apply", "MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD"};
constexpr const char* kMidOperation =
    "The folder is in the middle of a merge, rebase, cherry-pick or revert, perhaps stopped at a conflict; "
    "nothing is committed until it is finished.";

bool lies_within(std::string_view name, const std::vector<std::string>& ours) {
    for (const std::string& own : ours)
        if (name == own || (name.size() > own.size() && name.starts_with(own) && name[own.size()] == '/')) return true;
    return false;
}

std::string text_of(const ProcessResult& run) { return run.started ? combined_output(run) : run.start_error; }

// Names as literal pathspecs for "--pathspec-from-file", NUL-separated;
// `magic` adds to "literal" (such as "top,").
std::string literal_specs(const std::vector<std::string>& names, const std::string& magic = "") {
    std::string input;
    for (const std::string& name : names) input.append(":(" + magic + "literal)").append(name).push_back('\0');
    return input;
}

std::string in_folder(const std::string& folder, std::string_view given) {
    return given.starts_with("/") ? std::string(given) : join_path(folder, given);
}

// Our index is named for this process, since two of our instances may run at once.
std::string own_index_name() { return "quenby-index-" + std::to_string(::getpid()); }

// The facts of a folder at the top of its work tree, from the files alone;
// nothing when anything about them is out of the ordinary.
std::optional<RepoFacts> facts_from_files(const std::string& folder) {
    std::optional<WorkTreeHead> found = read_work_tree_head(folder);
    if (!found) return std::nullopt;
    const std::filesystem::path& git_dir = found->git_dir;
    std::error_code error;
    RepoFacts facts;
    facts.index_file = (git_dir / "index").string();
    facts.own_index_file = (git_dir / own_index_name()).string();
    for (const char* name : kOperationFiles)
        facts.mid_operation |= std::filesystem::exists(std::filesystem::symlink_status(git_dir / name, error));
    facts.born = found->head.commit.has_value();
    return facts;
}
}  // namespace

Result<RepoFacts> read_repo_facts(const std::string& folder) {
    using Facts = Result<RepoFacts>;
    if (std::optional<RepoFacts> facts = facts_from_files(folder)) return Facts::success(std::move(*facts));
    // One run for the facts. Exit code 1: HEAD is unborn.
    std::vector<std::string> args = {"rev-parse", "--show-prefix", "--git-path", "index", "--git-path", own_index_name()};
    for (const char* name : kOperationFiles) args.insert(args.end(), {"--git-path", name});
    args.insert(args.end(), {"--verify", "--quiet", "HEAD"});
    ProcessResult run = run_git_process(folder, args);
    // Raw bytes: the folder's own name need not be UTF-8.
    std::vector<std::string_view> lines = split_terminated(run.out, '\n');
    const size_t paths = 3 + std::size(kOperationFiles);
    if (!run.exited_normally || run.exit_code > 1 || lines.size() < paths) return Facts::failure(text_of(run));
    RepoFacts facts;
    facts.prefix = lines[0];
    facts.index_file = in_folder(folder, lines[1]);
    facts.own_index_file = in_folder(folder, lines[2]);
    for (size_t i = 3; i < paths; ++i) {
        std::error_code error;
        facts.mid_operation |= std::filesystem::exists(std::filesystem::symlink_status(in_folder(folder, lines[i]), error));
    }
    facts.born = run.exit_code == 0;
    return Facts::success(std::move(facts));
}

Result<StagedChanges> read_staged_changes(const std::string& folder) {
    Result<RepoFacts> facts = read_repo_facts(folder);
    if (!facts.ok()) return Result<StagedChanges>::failure(facts.error);
    return read_staged_changes(folder, *facts.value);
}

Result<StagedChanges> read_staged_changes(const std::string& folder, const RepoFacts& facts) {
    using Staged = Result<StagedChanges>;
    StagedChanges staged;
    static_cast<RepoFacts&>(staged) = facts;

    // Without renames, so a removal and an addition each keep their own name;
    // the whole repository, since outside the folder is staging too.
    ProcessResult diff = run_git_process(folder, {"diff", "--cached", "--name-only", "-z", "--no-renames", "--no-relative"});
    if (!diff.succeeded()) return Staged::failure(text_of(diff));
    for (std::string_view name : split_terminated(diff.out, '\0')) {
        if (name.empty()) continue;
        if (name.starts_with(staged.prefix)) staged.below.emplace_back(name.substr(staged.prefix.size()));
        else staged.elsewhere.emplace_back(name);
    }
    return Staged::success(std::move(staged));
}

std::vector<std::string> names_within(const std::vector<std::string>& names, const std::vector<std::string>& ours,
                                      const std::vector<std::string>& except) {
    std::vector<std::string> kept;
    for (const std::string& name : names)
        if (lies_within(name, ours) && !lies_within(name, except)) kept.push_back(name);
    return kept;
}

Outcome unstage_names(const std::string& folder, const std::vector<std::string>& names) {
    return run_git_with_input(folder, {"restore", "--staged", "--pathspec-from-file=-", "--pathspec-file-nul"},
                              literal_specs(names));
}

OwnCommit commit_ours(const std::string& folder, const std::string& message, const StagedChanges& staged,
                      const std::vector<std::string>& ours) {
    auto failed = [](std::string text) { return OwnCommit{OwnCommit::Kind::Failed, std::move(text), ""}; };
    if (staged.mid_operation) return failed(kMidOperation);

    const std::set<std::string> own(ours.begin(), ours.end());
    std::vector<std::string> theirs = staged.elsewhere;
    for (const std::string& name : staged.below)
        if (!own.count(name)) theirs.push_back(staged.prefix + name);

    const std::string& file = staged.own_index_file;
    struct Removed {
        const std::string& file;
        ~Removed() {
            std::error_code error;
            std::filesystem::remove(file, error);
        }
    } removed{file};
    // A copy keeps the stat data, so the commit's refresh hashes nothing again.
    std::error_code error;
    std::filesystem::copy_file(staged.index_file, file, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return failed("Could not copy the index for the commit: " + error.message());

    const GitEnv env = {{"GIT_INDEX_FILE", file}};
    if (!theirs.empty()) {
        // Named from the top: some lie outside the folder.
        std::vector<std::string> back = staged.born
            ? std::vector<std::string>{"restore", "--staged"}
            : std::vector<std::string>{"rm", "--cached", "-q", "-f", "--ignore-unmatch"};
        back.insert(back.end(), {"--pathspec-from-file=-", "--pathspec-file-nul"});
        Outcome put_back = run_git_with_env(folder, back, env, literal_specs(theirs, "top,"));
        if (!put_back.ok) return failed(put_back.text);
    }
    Outcome commit = run_git_with_env(folder, {"commit", "-m", message}, env);
    if (!commit.ok) return failed(commit.text);
    OwnCommit made;
    // HEAD lives in the work tree's own git folder, where our index is.
    std::optional<HeadState> head = read_head(std::filesystem::path(staged.own_index_file).parent_path());
    if (head && head->commit) made.hash = *head->commit;
    return made;
}
