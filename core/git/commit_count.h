#pragma once
// Reading the commit counts git prints (rev-list --count).

#include <cstdint>
#include <optional>
#include <string_view>

// A commit count as git prints it: optional "+", then decimal digits only,
// at most 4294967295. Nothing for anything else.
std::optional<std::uint32_t> parse_commit_count(std::string_view piece);
