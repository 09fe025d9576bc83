/*
 * Turns a string into JSON text without throwing on invalid UTF-8.
 */
#include "bridge/command_payload.h"

std::string json_text(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
