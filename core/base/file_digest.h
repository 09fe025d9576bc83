#pragma once
// Digest of a file's bytes, for telling our own writes from the user's.

#include <optional>
#include <string>

// SHA-256 of a file's bytes as 64 lower-case hex digits; nothing when unreadable.
std::optional<std::string> file_sha256_hex(const std::string& path);
