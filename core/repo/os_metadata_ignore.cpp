#include "repo/os_metadata_ignore.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include "base/atomic_file.h"
#include "base/file_digest.h"
#include "git/git_runner.h"
#include "git/own_commit.h"
#include "git/unfinished_operation.h"
#include "base/paths.h"
#include "base/result.h"
#include "base/text_util.h"

using namespace std::string_view_literals;

const std::array<std::string_view, 64> OS_METADATA_PATTERNS = {
    // macOS
    ".DS_Store"sv, ".localized"sv, "__MACOSX/"sv, ".AppleDouble"sv, ".LSOverride"sv, "Icon\r"sv, "._*"sv,
    ".DocumentRevisions-V100"sv, ".fseventsd"sv, ".Spotlight-V100"sv, ".TemporaryItems"sv, ".Trashes"sv,
    ".VolumeIcon.icns"sv, ".com.apple.timemachine.donotpresent"sv, ".com.apple.timemachine.supported"sv,
    ".PKInstallSandboxManager"sv, ".PKInstallSandboxManager-SystemSoftware"sv, ".hotfiles.btree"sv, ".vol"sv,
    ".file"sv, ".disk_label*"sv, "lost+found"sv, ".HFS+ Private Directory Data\r"sv, ".AppleDB"sv,
    ".AppleDesktop"sv, "Network Trash Folder"sv, "Temporary Items"sv, ".apdisk"sv, "Desktop DB"sv,
    "Desktop DF"sv, "TheFindByContentFolder"sv, "TheVolumeSettingsFolder"sv, ".FBCIndex"sv,
    ".FBCSemaphoreFile"sv, ".FBCLockFolder"sv, ".quota.group"sv, ".quota.user"sv, ".quota.ops.group"sv,
    ".quota.ops.user"sv, "Backups.backupdb"sv, ".MobileBackups"sv, ".MobileBackups.trash"sv,
    "MobileBackups.trash"sv, "tmbootpicker.efi"sv,
    // Windows
    "Thumbs.db"sv, "Thumbs.db:encryptable"sv, "ehthumbs.db"sv, "ehthumbs_vista.db"sv, "*.stackdump"sv,
    "[Dd]esktop.ini"sv, "$RECYCLE.BIN/"sv, "*.cab"sv, "*.msi"sv, "*.msix"sv, "*.msm"sv, "*.msp"sv, "*.lnk"sv,
    // Linux
    "*~"sv, ".fuse_hidden*"sv, ".directory"sv, ".Trash/"sv, ".Trash-*"sv, ".nfs*"sv, "nohup.out"sv,
};

const std::string_view OS_METADATA_HEADER =
    "# OS metadata \u2014 https://github.com/github/gitignore Global/macOS, Windows, Linux";

const std::array<std::string_view, 8> OS_METADATA_FILE_NAMES = {
    ".DS_Store"sv, ".localized"sv, "Thumbs.db"sv, "ehthumbs.db"sv,
    "ehthumbs_vista.db"sv, "desktop.ini"sv, "Desktop.ini"sv, ".directory"sv,
};

namespace {
constexpr const char* kCommitMessage = "quenby: ignore OS metadata files";
constexpr const char* kIgnoredNote = "OS metadata such as .DS_Store is now ignored.";

// The lines that can name a pattern: trimmed, without blanks and comments.
std::vector<std::string> pattern_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view raw : split_terminated(text, '\n')) {
        // Trimming also drops the CR of a CR LF ending.
        std::string line = trim_unicode(raw);
        if (!line.empty() && line[0] != '#') lines.push_back(std::move(line));
    }
    return lines;
}

bool lacks_in(const std::vector<std::string>& lines, std::string_view pattern) {
    std::string_view bare = pattern;
    while (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
    const std::string any_depth = std::string("**/").append(bare);
    const std::string top_only = std::string("/").append(bare);
    return std::none_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line == pattern || line == bare || line == any_depth || line == top_only;
    });
}

IgnoreBlockOutcome error(std::string text) { return {IgnoreBlockOutcome::Kind::Error, std::move(text)}; }

// The file's bytes; "" when there is no such file. Any other failure to read
// (a folder of that name, no permission, a dangling link) is an error, so such
// a file is never taken for a missing one and overwritten.
Result<std::string> read_gitignore(const QString& path) {
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return Result<std::string>::success("");
    // Git does not follow a .gitignore that is a link, and writing through one
    // would change a file elsewhere, perhaps outside the repository.
    if (info.isSymLink()) return Result<std::string>::failure("Could not read .gitignore: it is a symbolic link");
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return Result<std::string>::failure("Could not read .gitignore: " +
                                            (info.isDir() ? std::string("it is a folder")
                                                          : file.errorString().toStdString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Result<std::string>::failure("Could not read .gitignore: " + file.errorString().toStdString());
    return Result<std::string>::success(bytes.toStdString());
}

// The old text with the block after it (a blank or missing file gets the block
// alone), written whole beside the file and renamed over it, so a full disk
// never leaves a cut-off line such as "*" that would ignore every new file.
std::optional<std::string> write_block(const std::string& path, const std::string& old_text,
                                       const std::vector<std::string_view>& missing, const BeforeOwnWrite& before_write) {
    const bool blank = trim_unicode(old_text).empty();
    std::string addition;
    if (!blank) {
        if (old_text.back() != '\n') addition += '\n';
        addition += '\n';
    }
    addition += OS_METADATA_HEADER;
    addition += '\n';
    for (std::string_view pattern : missing) {
        addition += pattern;
        // git drops one CR before a line's LF, so a pattern that ends in CR
        // needs a second one to keep it; with one, "Icon\r" would become
        // "Icon" and ignore the user's files and folders of that name.
        if (pattern.back() == '\r') addition += '\r';
        addition += '\n';
    }

    const std::string text = blank ? addition : old_text + addition;
    if (before_write) before_write(path, sha256_hex(text));
    std::string error;
    if (!replace_file_unfollowed(path, text, &error)) return error;
    return std::nullopt;
}

// Index entries to untrack, as git names them.
std::vector<std::string> tracked_metadata_files(std::string_view listing) {
    std::vector<std::string> entries;
    for (std::string_view entry : split_terminated(listing, '\0'))
        if (is_os_metadata_file(entry)) entries.emplace_back(entry);
    return entries;
}
}  // namespace

bool gitignore_lacks_pattern(std::string_view gitignore_text, std::string_view pattern) {
    return lacks_in(pattern_lines(gitignore_text), pattern);
}

bool is_os_metadata_file(std::string_view index_entry) {
    auto parts = path_components(index_entry);
    if (parts.empty()) return false;
    std::string_view name = parts.back();
    return std::find(OS_METADATA_FILE_NAMES.begin(), OS_METADATA_FILE_NAMES.end(), name) !=
           OS_METADATA_FILE_NAMES.end();
}

IgnoreBlockOutcome ensure_os_metadata_gitignore(const std::string& folder, const BeforeOwnWrite& before_write) {
    const QString path = QString::fromStdString(join_path(folder, ".gitignore"));
    Result<std::string> old = read_gitignore(path);
    if (!old.ok()) return error(old.error);
    const std::string& old_text = *old.value;
    // Appending to bytes we cannot read as text could split a character or
    // bury the block in a file git reads differently; leave such a file be.
    if (!is_valid_utf8(old_text))
        return error(".gitignore is not valid UTF-8 text, so the OS metadata block was not added to it.");

    const std::vector<std::string> lines = pattern_lines(old_text);
    std::vector<std::string_view> missing;
    for (std::string_view pattern : OS_METADATA_PATTERNS)
        if (lacks_in(lines, pattern)) missing.push_back(pattern);

    // A commit now would become part of the user's merge or rebase.
    if (has_unfinished_operation(folder)) return {};

    std::vector<std::string> added, untracked;
    if (!missing.empty()) {
        if (auto failed = write_block(path.toStdString(), old_text, missing, before_write)) return error(*failed);
        Outcome add = run_git(folder, {"add", "--", ".gitignore"});
        if (!add.ok) return error(add.text);
        added.push_back(".gitignore");
    }

    // Names as raw bytes, so one that is not UTF-8 can be named to git again.
    if (ProcessResult listing = run_git_process(folder, {"ls-files", "-z"}); listing.succeeded()) {
        std::vector<std::string> tracked = tracked_metadata_files(listing.out);
        if (!tracked.empty()) {
            std::vector<std::string> args = {"rm", "--cached", "-f", "--"};
            // Literal, so that a backslash, "*" or "[" in a name cannot reach other files.
            for (const std::string& entry : tracked) args.push_back(":(literal)" + entry);
            Outcome rm = run_git(folder, args);
            if (!rm.ok) return error(rm.text);
            untracked = std::move(tracked);
        }
    }

    if (added.empty() && untracked.empty()) return {};
    // Our change alone: what the user staged stays staged, out of this commit.
    Result<StagedChanges> staged = read_staged_changes(folder);
    if (!staged.ok()) return error(staged.error);
    std::vector<std::string> ours = names_within(staged.value->below, added);
    for (const std::string& name : names_within(staged.value->below, untracked)) ours.push_back(name);
    if (ours.empty()) return {};
    OwnCommit commit = commit_ours(folder, kCommitMessage, *staged.value, ours);
    if (commit.kind == OwnCommit::Kind::Failed) return error(commit.text);
    Outcome push = run_git(folder, {"push"});
    if (push.ok) return {IgnoreBlockOutcome::Kind::Message, kIgnoredNote};
    return {IgnoreBlockOutcome::Kind::Message, std::string(kIgnoredNote) + " Push skipped: " + push.text, push.text};
}
