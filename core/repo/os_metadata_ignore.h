#pragma once
// Keeps the block of operating-system metadata patterns in .gitignore and takes
// committed metadata files out of the index.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct IgnoreBlockOutcome {
    enum class Kind { Nothing, Message, Error };
    Kind kind = Kind::Nothing;
    std::string text;
    // Git's text when the commit went in and its push failed.
    std::optional<std::string> push_failure = std::nullopt;
};

// The patterns of GitHub's macOS, Windows and Linux templates, in the order they
// are appended. "Icon\r" and ".HFS+ Private Directory Data\r" end in CR, and are
// written as CR CR LF so that git, which drops one CR before LF, still sees it.
extern const std::array<std::string_view, 64> OS_METADATA_PATTERNS;
// The comment line that opens every appended block.
extern const std::string_view OS_METADATA_HEADER;
// File names taken out of the index when tracked (exact, case-sensitive).
extern const std::array<std::string_view, 8> OS_METADATA_FILE_NAMES;

// Told the path and the SHA-256 (as file_sha256_hex gives it) of a file just
// before the program writes it, so the sync worker takes the write's change
// events for the program's own rather than the user's edits.
using BeforeOwnWrite = std::function<void(const std::string& path, const std::string& sha256_hex)>;

// Brings `folder`'s .gitignore block up to date, untracks committed metadata
// files, then commits and pushes. Nothing when there was nothing to do; a
// message after a commit (a failed push is part of the message, not an error);
// an error text otherwise. What was done before an error is kept. A .gitignore
// that cannot be read, or is not UTF-8, ends the run with an error and is left
// alone. `before_write`, when given, hears of the new .gitignore first.
IgnoreBlockOutcome ensure_os_metadata_gitignore(const std::string& folder, const BeforeOwnWrite& before_write = {});

// True when no line of `gitignore_text` (trimmed, comments and blanks skipped)
// is the pattern, its CR-less form, or that form after "**/" or "/".
bool gitignore_lacks_pattern(std::string_view gitignore_text, std::string_view pattern);

// True when the last path component ("/" or "\" separated) of an index entry
// is one of OS_METADATA_FILE_NAMES.
bool is_os_metadata_file(std::string_view index_entry);
