/*
 * Extracts the elements of the top-level "fired" array as raw text, so each keeps the exact
 * spelling, spacing and number form it was written with. One forward-only cursor walks the object
 * key by key, stepping over other values whole. The text must already have parsed as JSON, because
 * the cursor checks no syntax.
 */
#include "sync/fired_elements.h"

#include <optional>

#include <nlohmann/json.hpp>

namespace {
// A cursor over text known to be valid JSON, so no step needs to check syntax.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void skip_blank() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // '\0' marks the end of the text; valid JSON holds no raw NUL, so the two cannot be confused.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void take() { ++at_; }

    // Skips one value and answers its text.
    std::string_view value() {
        size_t start = at_;
        char c = peek();
        if (c == '"') {
            skip_string();
        } else if (c == '{' || c == '[') {
            int depth = 0;
            // Brackets of both kinds share one depth, which suffices for valid JSON: {"a":[1]}
            // goes 1, 2, 1, 0 and stops after the last brace.
            do {
                char d = peek();
                if (d == '"') {
                    skip_string();
                    // Strings are stepped over whole so that brackets inside them do not count;
                    // depth is at least 1 here, so the loop goes on.
                    continue;
                }
                if (d == '{' || d == '[') ++depth;
                if (d == '}' || d == ']') --depth;
                take();
            } while (depth > 0 && at_ < text_.size());
        } else {
            while (at_ < text_.size() && !is_end_of_scalar(peek())) take();
        }
        return text_.substr(start, at_ - start);
    }

private:
    static bool is_end_of_scalar(char c) {
        return c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }
    void skip_string() {
        take();  // opening quote
        while (at_ < text_.size() && peek() != '"') {
            // Takes the backslash and then the character after it, so the escaped quote in "a\"b"
            // does not end the string.
            if (peek() == '\\') take();
            take();
        }
        take();  // closing quote
    }

    std::string_view text_;
    size_t at_ = 0;
};

// The array's elements, each as written; the scanner stands on "[".
std::vector<std::string> array_elements(Scanner& scan) {
    std::vector<std::string> elements;
    scan.take();
    scan.skip_blank();
    while (scan.peek() != ']' && scan.peek() != '\0') {
        elements.emplace_back(scan.value());
        scan.skip_blank();
        if (scan.peek() == ',') scan.take();
        scan.skip_blank();
    }
    return elements;
}
}  // namespace

std::vector<std::string> fired_elements(std::string_view text) {
    Scanner scan(text);
    scan.skip_blank();
    if (scan.peek() != '{') return {};
    scan.take();
    std::optional<std::vector<std::string>> fired;
    for (;;) {
        scan.skip_blank();
        if (scan.peek() != '"') break;
        // The key as a reader decodes it: "fir\u0065d" is "fired" too.
        std::string key = nlohmann::json::parse(scan.value()).get<std::string>();
        scan.skip_blank();
        scan.take();  // ':'
        scan.skip_blank();
        if (key == "fired" && scan.peek() == '[') {
            fired = array_elements(scan);
            scan.take();  // ']'
        } else {
            // With duplicate keys the last one wins: {"fired":[1],"fired":null} yields no
            // elements.
            if (key == "fired") fired.reset();
            scan.value();
        }
        scan.skip_blank();
        if (scan.peek() != ',') break;
        scan.take();
    }
    return fired.value_or(std::vector<std::string>{});
}
