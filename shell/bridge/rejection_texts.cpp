/*
 * Builds the error texts that a page sees when its call is rejected. Most argument errors go
 * through invalid_args, so they share one opening that names the key and the command, followed by
 * the specific reason.
 */
#include "bridge/rejection_texts.h"

#include "config/json_forms.h"

namespace {
std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
           std::string(detail);
}
}  // namespace

namespace rejection {
std::string missing_key(std::string_view command, std::string_view key) {
    // The command is named twice: for key id of event.unlisten the reason reads "command
    // event.unlisten missing required key id", after an opening that already names both.
    return invalid_args(command, key,
                        "command " + std::string(command) + " missing required key " + std::string(key));
}

std::string invalid_type(std::string_view command, std::string_view key, const nlohmann::json& value,
                         const char* expected) {
    return invalid_args(command, key, json_invalid_type_text(value, expected));
}

std::string invalid_value(std::string_view command, std::string_view key, std::string_view reader_error) {
    return invalid_args(command, key, reader_error);
}

std::string text_too_long(std::string_view argument, std::size_t limit) {
    // Stands without the shared opening: argument url with limit 100 gives "url is longer than 100
    // bytes."
    return std::string(argument) + " is longer than " + std::to_string(limit) + " bytes.";
}

std::string raw_bytes(std::string_view command, std::string_view key) {
    return invalid_args(command, key,
                        "the call carried raw bytes where a value for `" + std::string(key) + "` was expected");
}

std::string state_not_managed(std::string_view command) {
    return "state not managed for field `state` on command `" + std::string(command) +
           "`: no AppState is registered";
}

std::string program_quitting(std::string_view command) {
    // The bridge sends this when the command thread refuses the job, so the operation has not
    // started.
    return "command " + std::string(command) + " was not run: the program is quitting";
}

std::string command_not_found(std::string_view command) { return "command " + std::string(command) + " not found"; }

std::string command_unavailable(std::string_view command) {
    return "command " + std::string(command) + " is not available in this program";
}

std::string service_unavailable(std::string_view called) {
    // The bridge uses this text only after access was granted, hence "allowed".
    return std::string(called) + " is allowed but not available in this program";
}

std::string arguments_not_json(std::string_view called) {
    return "invalid args for " + std::string(called) + ": the arguments are not one JSON value";
}
}  // namespace rejection
