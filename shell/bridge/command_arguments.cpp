/*
 * Reads typed arguments out of a command's payload. Each reader gets its value from value_of,
 * checks the JSON type and, for texts, the length through fits. After a failure value_of returns
 * null at once and the readers give empty values, so a caller can read all its arguments in a row
 * but must check failed() before using them.
 */
#include "bridge/command_arguments.h"

#include "bridge/rejection_texts.h"
#include "config/json_forms.h"

void CommandArguments::fail(std::string text) {
    if (!failure_) failure_ = std::move(text);
}

// The pointer refers into the payload itself and is valid as long as that is.
const nlohmann::json* CommandArguments::value_of(std::string_view key, bool optional) {
    if (failed()) return nullptr;
    const auto* object = std::get_if<nlohmann::json>(&payload_);
    if (!object) {
        // Raw bytes are refused even for an optional key; a JSON value that is no object merely
        // counts as lacking it.
        fail(rejection::raw_bytes(command_, key));
        return nullptr;
    }
    // A payload that is not an object has no keys at all.
    if (object->is_object()) {
        auto it = object->find(std::string(key));
        if (it != object->end()) return &*it;
    }
    if (!optional) fail(rejection::missing_key(command_, key));
    return nullptr;
}

bool CommandArguments::fits(std::string_view key, std::string_view argument, const std::string& text, TextSize size) {
    const auto limit = static_cast<std::size_t>(size);
    // Bytes are counted, not characters, and the limit itself is allowed: for Name, 1024 bytes
    // pass, while 600 two-byte letters make 1200 and are refused.
    if (text.size() <= limit) return true;
    fail(rejection::invalid_value(command_, key, rejection::text_too_long(argument, limit)));
    return false;
}

std::string CommandArguments::text(std::string_view key, TextSize size) {
    const nlohmann::json* value = value_of(key, false);
    if (!value) return {};
    if (!value->is_string()) {
        fail(rejection::invalid_type(command_, key, *value, "a string"));
        return {};
    }
    std::string text = value->get<std::string>();
    if (!fits(key, key, text, size)) return {};
    return text;
}

std::optional<std::string> CommandArguments::optional_text(std::string_view key, TextSize size) {
    const nlohmann::json* value = value_of(key, true);
    // No value can mean a missing key, raw bytes or an earlier failure; failed() tells the
    // harmless case from the others.
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) {
        fail(rejection::invalid_type(command_, key, *value, "a string"));
        return std::nullopt;
    }
    std::string text = value->get<std::string>();
    if (!fits(key, key, text, size)) return std::nullopt;
    return text;
}

bool CommandArguments::boolean(std::string_view key) {
    const nlohmann::json* value = value_of(key, false);
    if (!value) return false;
    if (!value->is_boolean()) {
        fail(rejection::invalid_type(command_, key, *value, "a boolean"));
        return false;
    }
    return value->get<bool>();
}

Preferences CommandArguments::preferences(std::string_view key) {
    const nlohmann::json* value = value_of(key, false);
    if (!value) return {};
    Result<Preferences> read;
    if (value->is_object()) {
        read = preferences_from_json_object(*value);
    } else if (value->is_array()) {
        read = preferences_from_json_array(*value);
    } else {
        fail(rejection::invalid_type(command_, key, *value, "a Preferences record (an object or an array)"));
        return {};
    }
    if (!read.ok()) {
        // The converter's own message is wrapped, so that the rejection still names the command
        // and key.
        fail(rejection::invalid_value(command_, key, read.error));
        return {};
    }
    const Preferences& preferences = *read.value;
    // The first text over its limit ends the check. The rejection carries the record's key along
    // with the name of the field inside it.
    if (!fits(key, "invoke_url", preferences.invoke_url, TextSize::Path) ||
        !fits(key, "owner_name", preferences.owner_name, TextSize::Name) ||
        !fits(key, "owner_email", preferences.owner_email, TextSize::Name))
        return {};
    return preferences;
}
