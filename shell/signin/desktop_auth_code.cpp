/*
 * Judges a sign-in callback from raw bytes. The caller first finds where the head ends, then
 * passes the head on for a verdict; the helpers work on views into the caller's buffer, and only
 * an accepted code is copied out.
 */
#include "signin/desktop_auth_code.h"

#include <algorithm>
#include <vector>

#include "base/text_util.h"

namespace {
using Verdict = CallbackRequest::Verdict;

std::string_view request_line(std::string_view head) {
    std::string_view line = head.substr(0, head.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// A request target is ASCII without spaces or controls; anything else is no
// URL a browser sends, and must not reach the page as part of a code.
bool is_visible_ascii(std::string_view text) {
    // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7e).
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// The first match wins: "code=a&code=b" gives "a". A bare "code" gives an empty view, while an
// absent name gives nullopt.
std::optional<std::string_view> query_parameter(std::string_view query, std::string_view name) {
    for (std::string_view pair : split_terminated(query, '&')) {
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name)
            return equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
    }
    return std::nullopt;
}
}  // namespace

std::optional<std::size_t> request_head_length(std::string_view bytes) {
    const std::size_t crlf = bytes.find("\r\n\r\n"), lf = bytes.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::nullopt;
    // The earlier terminator wins; its own length, 4 or 2, is included.
    if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) return crlf + 4;
    return lf + 2;
}

CallbackRequest judge_callback_request(std::string_view head) {
    const std::string_view line = request_line(head);
    const std::vector<std::string_view> parts = split_terminated(line, ' ');
    if (parts.size() != 3 || line.ends_with(' ') || !parts[1].starts_with('/') || !is_visible_ascii(parts[1]) ||
        (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
        return {};

    const std::string_view target = parts[1];
    const std::size_t question = target.find('?');
    // The path is checked before the method, so "POST /other" is NotFound but "POST /callback" is
    // a BadRequest.
    if (target.substr(0, question) != "/callback") return {Verdict::NotFound, {}};
    if (parts[0] != "GET" || question == std::string_view::npos) return {};
    const auto code = query_parameter(target.substr(question + 1), "code");
    if (!code || code->empty()) return {};
    return {Verdict::SignedIn, std::string(*code)};
}
