#pragma once
// The glob form of window patterns and the opener's URL scope: "*" matches any
// run of characters (also "/"), "?" one character, "\" makes the next one literal.

#include <optional>
#include <string>
#include <string_view>

class GlobPattern {
public:
    // Nothing for a pattern that ends in a lone "\".
    static std::optional<GlobPattern> parse(std::string_view text);

    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }

private:
    explicit GlobPattern(std::string text) : text_(std::move(text)) {}
    std::string text_;
};
