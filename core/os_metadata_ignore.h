#pragma once
// Keeps the block of operating-system metadata patterns in .gitignore and takes
// committed metadata files out of the index.

#include <string>
#include <string_view>

struct IgnoreBlockOutcome {
    enum class Kind { Nothing, Message, Error };
    Kind kind = Kind::Nothing;
    std::string text;
};

IgnoreBlockOutcome ensure_os_metadata_gitignore(const std::string& folder);
bool gitignore_lacks_pattern(std::string_view gitignore_text, std::string_view pattern);
bool is_os_metadata_file(std::string_view index_entry);
