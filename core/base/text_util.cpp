#include "base/text_util.h"

namespace {
// Unicode's White_Space set. Every member is at most three bytes long in UTF-8.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length of the white-space character starting at `at`, or 0 when there is none.
size_t white_space_at(std::string_view text, size_t at) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const size_t left = text.size() - at;
    if (left >= 1 && b(0) < 0x80) return is_white_space(b(0)) ? 1 : 0;
    if (left >= 2 && b(0) == 0xC2 && (b(1) & 0xC0) == 0x80) return is_white_space(b(1)) ? 2 : 0;
    if (left >= 3 && (b(0) == 0xE1 || b(0) == 0xE2 || b(0) == 0xE3) && (b(1) & 0xC0) == 0x80 &&
        (b(2) & 0xC0) == 0x80) {
        const char32_t c = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        return is_white_space(c) ? 3 : 0;
    }
    return 0;
}
}  // namespace

std::string trim_unicode(std::string_view text) {
    // Byte-level rather than through QString, which would drop a leading byte
    // order mark and replace invalid bytes: only white space may go.
    size_t begin = 0;
    while (size_t n = white_space_at(text, begin)) begin += n;
    size_t end = text.size();
    while (end > begin) {
        size_t n = 0;
        for (size_t len = 1; len <= 3 && len <= end - begin && !n; ++len)
            if (white_space_at(text, end - len) == len) n = len;
        if (!n) break;
        end -= n;
    }
    return std::string(text.substr(begin, end - begin));
}

namespace {
// The UTF-8 sequence at `at`: its length when it is a whole valid one, else
// the length of its maximal invalid subpart (at least 1) with `valid` false.
// Overlong forms, surrogates and values past U+10FFFF are invalid.
struct Sequence {
    size_t length;
    bool valid;
};

Sequence sequence_at(std::string_view bytes, size_t at) {
    auto s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    const unsigned char c = s[at];
    if (c < 0x80) return {1, true};
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    }
    if (!len) return {1, false};
    size_t good = 1;
    while (good < len && at + good < n) {
        const unsigned char b = s[at + good];
        const bool fits = good == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        if (!fits) break;
        ++good;
    }
    return {good, good == len};
}
}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    // Hand-written rather than QString::fromUtf8, which drops a leading byte
    // order mark: file contents must come back byte for byte when valid.
    // Each maximal invalid subpart becomes one U+FFFD (Unicode's recommended
    // practice, as in the WHATWG decoder).
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        Sequence next = sequence_at(bytes, i);
        if (next.valid) out.append(bytes.substr(i, next.length));
        else out += kReplacement;
        i += next.length;
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        Sequence next = sequence_at(bytes, i);
        if (!next.valid) return false;
        i += next.length;
    }
    return true;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

std::vector<std::string_view> split_terminated(std::string_view text, char terminator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(terminator, start);
        if (end == std::string_view::npos) end = text.size();
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::string one_line(std::string_view text) {
    std::string out;
    for (std::string_view line : split_terminated(text, '\n')) {
        std::string trimmed = trim_unicode(line);
        if (trimmed.empty()) continue;
        if (!out.empty()) out += ' ';
        out += trimmed;
    }
    return out;
}
