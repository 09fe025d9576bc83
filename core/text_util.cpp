/*
 * Helpers for text held as UTF-8 bytes: trimming, repairing, checking, lower-casing and searching.
 * Trimming goes through QString, while the others work on the bytes directly. utf8_lossy and
 * is_valid_utf8 each carry their own form of the UTF-8 rules and must accept the same input, so a
 * change to one needs the same change in the other.
 */
#include "text_util.h"

#include <QString>

namespace {
QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

std::string trim_unicode(std::string_view text) {
    // QString::trimmed covers the Unicode White_Space set, CR and tab included.
    return to_qstring(text).trimmed().toStdString();
}

std::string utf8_lossy(std::string_view bytes) {
    // Hand-written rather than QString::fromUtf8, which drops a leading byte
    // order mark: file contents must come back byte for byte when valid.
    // Each maximal invalid subpart becomes one U+FFFD (Unicode's recommended
    // practice, as in the WHATWG decoder).
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    auto s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    std::string out;
    // A first guess, not a limit: one bad byte grows into the three bytes of the replacement.
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Stays 0 for bytes that cannot start a sequence: 80 to C1 and F5 to FF.
        size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // The narrowed ranges shut out overlong forms after E0 and F0, surrogates after ED and
            // values above U+10FFFF after F4.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        size_t good = len ? 1 : 0;
        while (good > 0 && good < len && i + good < n) {
            const unsigned char b = s[i + good];
            const bool fits = good == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
            if (!fits) break;
            ++good;
        }
        if (len && good == len) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out += kReplacement;
            // Skips just the bytes that fitted and reads the failing one again as a possible
            // start. E2 82 'b' gives one replacement and keeps 'b'; ED A0 80 gives three, as A0
            // does not fit after ED.
            i += good ? good : 1;
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    auto s = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        size_t len;
        unsigned cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        // A sequence cut off by the end is invalid, and the check keeps the loop below inside the
        // text.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The length must be the shortest possible: C0 AF decodes to 2F, which fits in one byte,
        // so it is refused.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// Bytes outside A to Z stay as they are, so multi-byte characters survive and the length does not
// change.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// An empty needle is found in every text, an empty one included.
bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}
