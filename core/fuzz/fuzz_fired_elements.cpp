// Any bytes as the script's answer: whatever the JSON reader accepts, the
// fired elements taken from its text are pieces of that text, one for each
// element the reader sees, each reading back to that element.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sync/fired_elements.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return 0;
    nlohmann::json expected = nlohmann::json::array();
    if (value.is_object()) {
        auto it = value.find("fired");
        if (it != value.end() && it->is_array()) expected = *it;
    }
    std::vector<std::string> elements = fired_elements(text);
    if (elements.size() != expected.size()) std::abort();
    for (size_t i = 0; i < elements.size(); ++i) {
        if (text.find(elements[i]) == std::string::npos) std::abort();
        if (nlohmann::json::parse(elements[i], nullptr, false) != expected[i]) std::abort();
    }
    return 0;
}
