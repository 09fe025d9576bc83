#pragma once
// Reads a command's arguments from its payload key by key. The first failure
// is kept and every later read is skipped, so the rejection names the first
// bad input in decoding order.

#include <optional>
#include <string>
#include <string_view>

#include "command_payload.h"
#include "config/records.h"

class CommandArguments {
public:
    CommandArguments(std::string_view command, const CommandPayload& payload)
        : command_(command), payload_(payload) {}
    // The payload is read in place; it must outlive the reader.
    CommandArguments(std::string_view, CommandPayload&&) = delete;

    std::string text(std::string_view key);
    // Null and a missing key both give nothing.
    std::optional<std::string> optional_text(std::string_view key);
    bool boolean(std::string_view key);
    // An object or an array of the values in field order.
    Preferences preferences(std::string_view key);

    bool failed() const { return failure_.has_value(); }
    const std::string& failure() const { return *failure_; }

private:
    // The key's value; nothing (a failure recorded unless `optional`) otherwise.
    const nlohmann::json* value_of(std::string_view key, bool optional);
    void fail(std::string text);

    std::string_view command_;
    const CommandPayload& payload_;
    std::optional<std::string> failure_;
};
