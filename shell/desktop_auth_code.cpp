#include "desktop_auth_code.h"

#include "base/text_util.h"

std::string desktop_auth_code_from_request(std::string_view request_bytes) {
    static constexpr std::string_view kMarker = "code=";
    const std::string text = utf8_lossy(request_bytes);
    const std::size_t start = text.find(kMarker);
    if (start == std::string::npos) return {};
    std::string_view rest = std::string_view(text).substr(start + kMarker.size());
    rest = rest.substr(0, rest.find(kMarker));
    rest = rest.substr(0, rest.find_first_of("& \r\n"));
    return trim_unicode(rest);
}
