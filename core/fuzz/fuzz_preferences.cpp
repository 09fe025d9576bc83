// Any JSON value as the set_preferences argument: the readers give exactly one
// of a value or an error text, and an accepted value survives its compact form.

#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "config/json_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = nlohmann::json::parse(data, data + size, nullptr, false);
    if (value.is_discarded()) return 0;
    Result<Preferences> read;
    if (value.is_object()) read = preferences_from_json_object(value);
    else if (value.is_array()) read = preferences_from_json_array(value);
    else return 0;
    if (read.ok() != read.error.empty()) std::abort();
    if (!read.ok()) return 0;

    auto compact = nlohmann::json::parse(to_compact_json(*read.value), nullptr, false);
    if (compact.is_discarded()) std::abort();
    auto again = preferences_from_json_object(compact);
    if (!again.ok() || !(*again.value == *read.value)) std::abort();
    return 0;
}
