#pragma once
// Reads a command's arguments from its payload key by key. The first failure
// is kept and every later read is skipped, so the rejection names the first
// bad input in decoding order.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_payload.h"
#include "config/records.h"

// How long an argument's text may be, in bytes; longer ones are refused, so
// that nothing the page sends can grow config.json or a git command line
// without bound.
enum class TextSize : std::size_t {
    Name = 1024,  // names, ids, e-mail addresses, one-word choices
    Path = 4096,  // folders, file paths, repository and web addresses
};

class CommandArguments {
public:
    CommandArguments(std::string_view command, const CommandPayload& payload)
        : command_(command), payload_(payload) {}
    // The payload is read in place; it must outlive the reader.
    CommandArguments(std::string_view, CommandPayload&&) = delete;

    std::string text(std::string_view key, TextSize size);
    // Null and a missing key both give nothing.
    std::optional<std::string> optional_text(std::string_view key, TextSize size);
    bool boolean(std::string_view key);
    // An object or an array of the values in field order; its texts are
    // limited like the arguments (invoke_url a path, the author's two names).
    Preferences preferences(std::string_view key);

    bool failed() const { return failure_.has_value(); }
    const std::string& failure() const { return *failure_; }

private:
    // The key's value; nothing (a failure recorded unless `optional`) otherwise.
    const nlohmann::json* value_of(std::string_view key, bool optional);
    void fail(std::string text);
    // False (a failure recorded) when `text` of `argument` is longer than `size`.
    bool fits(std::string_view key, std::string_view argument, const std::string& text, TextSize size);

    std::string_view command_;
    const CommandPayload& payload_;
    std::optional<std::string> failure_;
};
