#pragma once
// The engine's only way out to the desktop. The shell implements it; the
// engine tests use a recording implementation.

#include <string>

#include <nlohmann/json.hpp>

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // Sends an event to every window of the web user interface; failures are swallowed.
    virtual void emit_event(const std::string& event, const nlohmann::json& payload) = 0;
    // The same with a payload that is already JSON text, for payloads whose
    // parts must reach the page byte for byte (a value read back would have
    // its keys sorted, duplicates merged and large numbers rounded). Handles
    // that can pass text on override this; the default reads it back.
    virtual void emit_event_json(const std::string& event, const std::string& payload_json) {
        emit_event(event, nlohmann::json::parse(payload_json, nullptr, false));
    }
    // Shows one desktop notification; failures are swallowed.
    virtual void show_notification(const std::string& title, const std::string& body) = 0;
    // Switches launch at login; the outcome is not reported.
    virtual void set_launch_at_login(bool enabled) = 0;
};
