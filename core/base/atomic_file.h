#pragma once
// Replacing a file whole: the new bytes go to a temporary file in the same
// folder, which is renamed over the old one only once every byte is written,
// so a crash or a full disk leaves the old file as it was.

#include <optional>
#include <string>
#include <string_view>

// Nothing on success, else the operating system's error text.
std::optional<std::string> replace_file_whole(const std::string& path, std::string_view bytes);

// The same for a file under a folder that others write to (a repository's
// work tree): the temporary file is created exclusively and the rename
// replaces a link at `path` rather than writing where it points, which the
// function above does; a file that was there keeps its permissions. False
// when any step failed, with the operating system's text in `error` when
// given; `path` is then unchanged.
bool replace_file_unfollowed(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// The temporary file of replace_file_unfollowed is named "<name>" + this mark
// + "<n>-<t>" (two numbers), so a watcher's reports of it are known for the
// program's own and never taken for the user's files.
inline constexpr std::string_view OWN_TEMPORARY_MARK = ".quenby-tmp-";
// True for a file name of exactly that form.
bool is_own_temporary_name(std::string_view file_name);
