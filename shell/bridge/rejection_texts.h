#pragma once
// Every text with which the shell rejects a page's call, worded in one place.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rejection {
// A required key absent from the argument object.
std::string missing_key(std::string_view command, std::string_view key);
// A value of the wrong JSON type; `expected` as "a string", "a boolean".
std::string invalid_type(std::string_view command, std::string_view key, const nlohmann::json& value,
                         const char* expected);
// A value the key's reader refused, with the reader's own text.
std::string invalid_value(std::string_view command, std::string_view key, std::string_view reader_error);
// The detail for a text longer than the argument may be: "<argument> is longer
// than <limit> bytes."; `argument` is the key or, inside a record, the field.
std::string text_too_long(std::string_view argument, std::size_t limit);
// Raw bytes where the key's value was expected.
std::string raw_bytes(std::string_view command, std::string_view key);
// No AppState registered when a command needs it.
std::string state_not_managed(std::string_view command);
// A long command that came after Quit: it is not run.
std::string program_quitting(std::string_view command);
// A name that is none of the program's commands.
std::string command_not_found(std::string_view command);
// A command whose operation the running program has not provided.
std::string command_unavailable(std::string_view command);
// A framework or service command the table allows but nothing here serves.
std::string service_unavailable(std::string_view called);
// The page's argument text is not one JSON value.
std::string arguments_not_json(std::string_view called);
}  // namespace rejection
