#pragma once
// The engine's only way out to the desktop. The shell implements it; the
// engine tests use a recording implementation.
//
// Called from five threads, possibly at once, so an implementation must be
// safe to call from any of them and must not block on the event loop:
// - the sync worker (statuses, history and triggers_fired from its turns,
//   notifications after a failed cycle or pull);
// - the background fetch thread (`status` "fetched" after each pass);
// - the watcher's reader thread (none today: it only sends messages to the
//   worker, but a handle passed on to it must allow it);
// - the shell's command thread (statuses and events of the commands that run
//   git: sync_now, link_folder, the conflict commands);
// - the shell's event loop (launch at login from set_preferences).
// link_folder and set_preferences call it while holding `config`, so an
// implementation must not call back into the engine from inside a call.

#include <string>

#include <nlohmann/json.hpp>

#include "config/records.h"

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
    // A project's status was just stored (set_project_status), called after the
    // status lock is released and before `status` is emitted. Every store
    // comes here, also one that repeats the former status.
    virtual void project_status_set(const ProjectStatus& status) { (void)status; }
    // Shows one desktop notification; failures are swallowed.
    virtual void show_notification(const std::string& title, const std::string& body) = 0;
    // Switches launch at login; the outcome is not reported.
    virtual void set_launch_at_login(bool enabled) = 0;
};
