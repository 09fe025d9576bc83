#include "git/kept_local_files.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>

#include "base/text_util.h"
#include "git/git_runner.h"

namespace fs = std::filesystem;

namespace {
// ls-files gets the paths as arguments, so a change of many files is asked in parts.
constexpr size_t kPathsPerRun = 500;
constexpr size_t kNamedInSentence = 3;

// Standard output as bytes (names need not be UTF-8), or git's text.
Outcome raw_stdout(const std::string& folder, const std::vector<std::string>& args,
                   const std::optional<std::string>& input = std::nullopt) {
    ProcessResult run = run_git_process(folder, args, input);
    if (!run.started) return Outcome::failure(run.start_error);
    if (!run.succeeded()) return Outcome::failure(combined_output(run));
    return Outcome::success(std::move(run.out));
}

// One folder name git prints on a line of its own.
Outcome raw_line(const std::string& folder, const std::vector<std::string>& args) {
    Outcome run = raw_stdout(folder, args);
    if (run.ok && run.text.ends_with('\n')) run.text.pop_back();
    if (run.ok && run.text.empty()) return Outcome::failure("git rev-parse named no folder.");
    return run;
}

void add_names(std::string_view nul_separated, std::set<std::string>& names) {
    for (std::string_view name : split_terminated(nul_separated, '\0'))
        if (!name.empty()) names.emplace(name);
}

// A name that, joined to a folder, stays inside it: relative, with no empty,
// "." or ".." part. Git never gives another, but the names are a teammate's.
bool stays_inside(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    for (std::string_view part : split_terminated(path, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

// Every path the pull writes or removes: the move from head to upstream, and
// what replaying our own commits touches (a file we added and removed again may
// be ignored here now). Plumbing, so no diff or log setting of the user's applies.
Outcome paths_the_pull_changes(const std::string& top, const std::optional<std::string>& head,
                               const std::string& upstream, std::set<std::string>& paths) {
    if (!head) {
        Outcome tree = raw_stdout(top, {"ls-tree", "-r", "-z", "--name-only", "--full-tree", upstream});
        if (!tree.ok) return tree;
        add_names(tree.text, paths);
        return Outcome::success({});
    }
    Outcome moved = raw_stdout(top, {"diff-tree", "-r", "-z", "--name-only", "--no-renames", *head, upstream});
    if (!moved.ok) return moved;
    add_names(moved.text, paths);
    Outcome ours = raw_stdout(top, {"rev-list", *head, "--not", upstream});
    if (!ours.ok) return ours;
    if (ours.text.empty()) return Outcome::success({});
    Outcome touched = raw_stdout(top, {"diff-tree", "--stdin", "--no-commit-id", "--root", "-r", "-z", "--name-only",
                                       "--no-renames"},
                                 ours.text);
    if (!touched.ok) return touched;
    add_names(touched.text, paths);
    return Outcome::success({});
}

// What would be replaced for `path` to be written here: the path itself, or
// the first of its folders that is no real folder here (a file or a link,
// which git replaces by a folder). Nothing when the way is free. Looks at
// links, never through them.
std::optional<std::string> in_the_way(const std::string& top, std::string_view path) {
    fs::path at(top);
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        size_t end = slash == std::string_view::npos ? path.size() : slash;
        at /= std::string(path.substr(start, end - start));
        std::error_code error;
        fs::file_type type = fs::symlink_status(at, error).type();
        if (type == fs::file_type::not_found || type == fs::file_type::none) return std::nullopt;
        if (slash == std::string_view::npos || type != fs::file_type::directory) return std::string(path.substr(0, end));
        start = slash + 1;
    }
}

// Of `candidates`, the files (and nested repositories, named with a final
// "/") that git does not track, ignored ones included.
Outcome untracked_under(const std::string& top, const std::vector<std::string>& candidates,
                        std::set<std::string>& found) {
    for (size_t first = 0; first < candidates.size(); first += kPathsPerRun) {
        std::vector<std::string> args = {"--literal-pathspecs", "ls-files", "-z", "--others", "--"};
        size_t last = std::min(candidates.size(), first + kPathsPerRun);
        args.insert(args.end(), candidates.begin() + first, candidates.begin() + last);
        Outcome listed = raw_stdout(top, args);
        if (!listed.ok) return listed;
        for (std::string_view name : split_terminated(listed.text, '\0')) {
            if (name.ends_with('/')) name.remove_suffix(1);
            if (stays_inside(name)) found.emplace(name);
        }
    }
    return Outcome::success({});
}

std::string local_time_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &parts);
    return text;
}

// A folder of this pull's own under <git folder>/quenby-kept: two pulls in one
// second never share one.
Outcome claim_kept_folder(const std::string& git_dir) {
    const fs::path base = fs::path(git_dir) / "quenby-kept";
    std::error_code error;
    fs::create_directories(base, error);
    if (error) return Outcome::failure(base.string() + ": " + error.message());
    const std::string stamp = local_time_stamp();
    for (int n = 1;; ++n) {
        fs::path folder = base / (n == 1 ? stamp : stamp + "-" + std::to_string(n));
        if (fs::create_directory(folder, error)) return Outcome::success(folder.string());
        if (error) return Outcome::failure(folder.string() + ": " + error.message());
    }
}

// Copies one entry as it is: a link as a link, a folder with all it holds. A
// pipe or a socket holds no content and is left out.
void copy_entry(const fs::path& from, const fs::path& to, std::error_code& error) {
    fs::file_type type = fs::symlink_status(from, error).type();
    if (error) return;
    switch (type) {
    case fs::file_type::symlink:
        fs::copy_symlink(from, to, error);
        break;
    case fs::file_type::regular:
        fs::copy_file(from, to, error);
        break;
    case fs::file_type::directory:
        fs::create_directory(to, error);
        for (fs::directory_iterator it(from, error); !error && it != fs::directory_iterator(); it.increment(error)) {
            copy_entry(it->path(), to / it->path().filename(), error);
            if (error) return;
        }
        break;
    default:
        break;
    }
}

bool same_bytes(const fs::path& a, const fs::path& b) {
    std::error_code error_a, error_b;
    if (fs::file_size(a, error_a) != fs::file_size(b, error_b) || error_a || error_b) return false;
    std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
    if (!in_a || !in_b) return false;
    char buf_a[1 << 14], buf_b[1 << 14];
    while (in_a && in_b) {
        in_a.read(buf_a, sizeof buf_a);
        in_b.read(buf_b, sizeof buf_b);
        if (in_a.gcount() != in_b.gcount() || !std::equal(buf_a, buf_a + in_a.gcount(), buf_b)) return false;
    }
    return in_a.eof() && in_b.eof();
}

std::set<std::string> entry_names(const fs::path& folder, std::error_code& error) {
    std::set<std::string> names;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
        names.insert(it->path().filename().string());
    return names;
}

// True when both are the same entry as copy_entry makes them; unreadable counts as different.
bool same_entry(const fs::path& a, const fs::path& b) {
    std::error_code error_a, error_b;
    fs::file_type type = fs::symlink_status(a, error_a).type();
    if (error_a || type != fs::symlink_status(b, error_b).type() || error_b) return false;
    switch (type) {
    case fs::file_type::symlink: {
        fs::path target_a = fs::read_symlink(a, error_a), target_b = fs::read_symlink(b, error_b);
        return !error_a && !error_b && target_a == target_b;
    }
    case fs::file_type::regular:
        return same_bytes(a, b);
    case fs::file_type::directory: {
        std::set<std::string> names = entry_names(a, error_a);
        if (error_a || names != entry_names(b, error_b) || error_b) return false;
        for (const std::string& name : names)
            if (!same_entry(a / name, b / name)) return false;
        return true;
    }
    default:
        return true;
    }
}

// Removes `entry` and the folders above it that it leaves empty, up to `top`.
void remove_with_empty_parents(const fs::path& top, const fs::path& entry) {
    std::error_code error;
    fs::remove_all(entry, error);
    for (fs::path up = entry.parent_path(); up != top && up.string().size() > top.string().size();
         up = up.parent_path()) {
        if (!fs::is_empty(up, error) || error || !fs::remove(up, error)) return;
    }
}

void drop_kept_folder(KeptFiles& kept) {
    std::error_code error;
    const fs::path folder(kept.folder);
    fs::remove_all(folder, error);
    fs::remove(folder.parent_path(), error);  // quenby-kept itself, when no other pull kept anything
    kept = {};
}

std::string shown(std::string_view name) { return utf8_lossy(name); }
}  // namespace

Outcome keep_local_files_in_the_way(const std::string& folder, const std::optional<std::string>& head,
                                    const std::string& upstream, KeptFiles& kept) {
    kept = {};
    Outcome top = raw_line(folder, {"rev-parse", "--show-toplevel"});
    if (!top.ok) return top;
    std::set<std::string> changed;
    if (Outcome listed = paths_the_pull_changes(top.text, head, upstream, changed); !listed.ok) return listed;

    std::set<std::string> candidates;
    for (const std::string& path : changed)
        if (stays_inside(path))
            if (std::optional<std::string> way = in_the_way(top.text, path)) candidates.insert(std::move(*way));
    if (candidates.empty()) return Outcome::success({});

    std::set<std::string> untracked;
    Outcome listed = untracked_under(top.text, {candidates.begin(), candidates.end()}, untracked);
    if (!listed.ok) return listed;
    if (untracked.empty()) return Outcome::success({});

    Outcome git_dir = raw_line(folder, {"rev-parse", "--absolute-git-dir"});
    if (!git_dir.ok) return git_dir;
    Outcome claimed = claim_kept_folder(git_dir.text);
    if (!claimed.ok) return Outcome::failure("The pull did not run: no copy of your own files could be kept. " + claimed.text);
    kept.folder = claimed.text;
    kept.work_tree = top.text;

    for (const std::string& path : untracked) {
        const fs::path to = fs::path(kept.folder) / path;
        std::error_code error;
        fs::create_directories(to.parent_path(), error);
        if (!error) copy_entry(fs::path(top.text) / path, to, error);
        if (error) {
            drop_kept_folder(kept);
            return Outcome::failure("The pull did not run: your " + shown(path) + ", which it would replace, could not be copied aside (" +
                                    error.message() + ").");
        }
        kept.paths.push_back(path);
    }
    return Outcome::success({});
}

void drop_copies_still_in_place(KeptFiles& kept) {
    if (kept.folder.empty()) return;
    const fs::path folder(kept.folder);
    std::erase_if(kept.paths, [&](const std::string& path) {
        if (!same_entry(fs::path(kept.work_tree) / path, folder / path)) return false;
        remove_with_empty_parents(folder, folder / path);
        return true;
    });
    if (kept.paths.empty()) drop_kept_folder(kept);
}

std::string kept_files_sentence(const KeptFiles& kept) {
    if (kept.paths.empty()) return {};
    if (kept.paths.size() == 1)
        return "The pull replaced your " + shown(kept.paths[0]) + ", which git did not track here; your copy is at " +
               shown((fs::path(kept.folder) / kept.paths[0]).string()) + ".";
    std::string names;
    for (size_t i = 0; i < kept.paths.size() && i < kNamedInSentence; ++i) names += (i ? ", " : "") + shown(kept.paths[i]);
    if (kept.paths.size() > kNamedInSentence) names += " and " + std::to_string(kept.paths.size() - kNamedInSentence) + " more";
    return "The pull replaced " + std::to_string(kept.paths.size()) + " of your files that git did not track here (" +
           names + "); your copies are in " + shown(kept.folder) + ".";
}

std::string with_kept_files(const std::string& detail, const KeptFiles& kept) {
    std::string sentence = kept_files_sentence(kept);
    if (sentence.empty()) return detail;
    if (detail.empty() || detail.ends_with('\n')) return detail + sentence;
    if (detail.ends_with('.')) return detail + " " + sentence;
    return detail + ". " + sentence;
}

std::string kept_files_notification(const std::string& project_name, const KeptFiles& kept) {
    return project_name + ": " + kept_files_sentence(kept);
}
