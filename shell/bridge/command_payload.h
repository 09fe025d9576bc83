#pragma once
// What a page's call carries, and how the dispatcher answers it.

#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

// Normally one JSON value (an object of arguments); raw bytes where the caller sent them.
using CommandPayload = std::variant<nlohmann::json, std::vector<unsigned char>>;

struct CommandAnswer {
    enum class Kind { Resolved, Rejected, NotHandled };
    Kind kind = Kind::NotHandled;
    // Resolved: the result as compact JSON text. Rejected: the rejection text.
    std::string text;

    static CommandAnswer resolved(std::string json_text) { return {Kind::Resolved, std::move(json_text)}; }
    static CommandAnswer rejected(std::string reason) { return {Kind::Rejected, std::move(reason)}; }
    static CommandAnswer not_handled() { return {Kind::NotHandled, {}}; }
    bool operator==(const CommandAnswer&) const = default;
};

// Compact JSON text of a string; bytes that are not UTF-8 become U+FFFD.
std::string json_text(const std::string& text);
