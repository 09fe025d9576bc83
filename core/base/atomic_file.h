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
// function above does. False when any step failed; `path` is then unchanged.
bool replace_file_unfollowed(const std::string& path, std::string_view bytes);
