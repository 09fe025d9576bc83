// Any bytes as config.json: the reader never crashes, and whatever it accepts
// is one whole value, written as a text that reads back to the same Config and
// writes the same.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/json_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = config_from_config_text(text);
    if (!read.ok()) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    // An accepted text is one whole value: nothing may follow it.
    if (config_from_config_text(std::string(text) + "x").ok()) std::abort();
    const std::string pretty = config_to_pretty_text(*read.value);
    auto again = config_from_config_text(pretty);
    if (!again.ok() || !(*again.value == *read.value)) std::abort();
    if (config_to_pretty_text(*again.value) != pretty) std::abort();
    return 0;
}
