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
    // Shows one desktop notification; failures are swallowed.
    virtual void show_notification(const std::string& title, const std::string& body) = 0;
    // Switches launch at login; the outcome is not reported.
    virtual void set_launch_at_login(bool enabled) = 0;
};
