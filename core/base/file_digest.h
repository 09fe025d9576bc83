#pragma once
// Digest of a file's bytes, for telling our own writes from the user's.

#include <optional>
#include <string>
#include <string_view>

// SHA-256 of a regular file's bytes as 64 lower-case hex digits; nothing when
// unreadable or not a regular file (a FIFO is never waited on).
std::optional<std::string> file_sha256_hex(const std::string& path);

// SHA-256 of `bytes` in the same form, for content about to be written.
std::string sha256_hex(std::string_view bytes);
