#pragma once
// A strict JSON parse for stored files: exactly one value with only JSON white
// space around it (a byte order mark fails), and a record of the objects in
// which a key occurred twice, since a plain parse silently keeps the last.

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "base/result.h"

class StrictJson {
public:
    // Fails when the text is not exactly one JSON value, saying why; a syntax
    // error names its line and column.
    static Result<StrictJson> parse(std::string_view text);

    const nlohmann::json& value() const { return value_; }
    // True when `object` (a value inside value()) held some key twice.
    bool repeats_a_key(const nlohmann::json& object) const;

private:
    class Builder;
    nlohmann::json value_;
    std::unordered_set<const nlohmann::json::object_t*> repeating_;
    // Values of repeated keys stay alive here, so that no address recorded in
    // `repeating_` is ever reused by another object.
    std::deque<nlohmann::json> discarded_;
};
