#pragma once
// Reading a file of a work tree without waiting on it: opening a FIFO (or a
// device) found there would hold the reader until somebody writes to it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Hands the bytes of a regular file (links followed) to `take`, piece by
// piece; false when `path` is missing, unreadable or of any other kind. The
// kind is asked of the open file, so nothing can be swapped in between.
bool read_regular_file_pieces(const std::string& path, const std::function<void(std::string_view)>& take);

// The whole content of a regular file; nothing when there is none to read.
std::optional<std::string> read_regular_file(const std::string& path);
