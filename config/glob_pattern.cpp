/*
 * Checks a glob once when it is parsed and matches it against whole texts later. parse rejects
 * only a lone backslash at the end, and tokens_of relies on that when it reads the character after
 * a backslash. matches builds the tokens anew from the stored text at each call.
 */
#include "glob_pattern.h"

#include <vector>

std::optional<GlobPattern> GlobPattern::parse(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') continue;
        if (i + 1 == text.size()) return std::nullopt;
        ++i;
    }
    return GlobPattern(std::string(text));
}

namespace {
struct Token {
    enum Kind { Literal, AnyOne, AnyRun } kind;
    char c = 0;
};

std::vector<Token> tokens_of(std::string_view p) {
    std::vector<Token> out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '*') out.push_back({Token::AnyRun});
        else if (p[i] == '?') out.push_back({Token::AnyOne});
        else if (p[i] == '\\') out.push_back({Token::Literal, p[++i]});
        else out.push_back({Token::Literal, p[i]});
    }
    return out;
}
}  // namespace

bool GlobPattern::matches(std::string_view text) const {
    // Greedy match with one back-off point: linear in practice, no recursion.
    const std::vector<Token> tokens = tokens_of(text_);
    std::size_t t = 0, s = 0;
    std::size_t star = std::string::npos, star_s = 0;
    while (s < text.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::AnyRun) {
            star = t++;
            star_s = s;
        } else if (t < tokens.size() &&
                   (tokens[t].kind == Token::AnyOne || tokens[t].c == text[s])) {
            ++t;
            ++s;
        } else if (star != std::string::npos) {
            // The last star swallows one more character and matching restarts behind it. For "**x"
            // on "yyx" star_s goes from 0 to 1 to 2, where the x matches.
            t = star + 1;
            s = ++star_s;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == Token::AnyRun) ++t;
    return t == tokens.size();
}
