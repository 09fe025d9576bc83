#pragma once
// Small text helpers shared by the engine.

#include <string>
#include <string_view>
#include <vector>

// Leading and trailing Unicode white space removed; every other byte, a byte
// order mark or an invalid sequence included, comes back unchanged.
std::string trim_unicode(std::string_view text);
// Bytes decoded as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// ASCII A-Z lowered; every other byte kept.
std::string ascii_lower(std::string_view text);
bool contains(std::string_view haystack, std::string_view needle);
// The text's non-blank lines, each trimmed, joined with one blank.
std::string one_line(std::string_view text);
// The fields of a list in which each field ends with `terminator` (as git's
// "-z" and line output); a last field without one counts too. Empty fields
// between two terminators are kept. The views point into `text`.
std::vector<std::string_view> split_terminated(std::string_view text, char terminator);
