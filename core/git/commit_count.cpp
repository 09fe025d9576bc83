/*
 * Builds the count digit by digit in 64 bits and gives nothing at the first wrong character or
 * excess.
 */
#include "git/commit_count.h"

std::optional<std::uint32_t> parse_commit_count(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value cannot wrap: 4294967296 is refused at its
        // last digit.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}
