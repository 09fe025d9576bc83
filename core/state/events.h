#pragma once
// The events the web user interface hears, one name each, and the payload
// each carries. Every emit in the engine goes through these; the shell sends
// the last two through the same names.

#include <string>
#include <string_view>
#include <vector>

#include "config/project_state.h"
#include "state/app_handle.h"

namespace event_name {
// Payload: a state's text, "fetched" after a background fetch pass, or
// "synced" at the end of sync_now. The page reloads its data on it.
inline constexpr std::string_view status = "status";
// Payload: the project id. The page reloads its data on it.
inline constexpr std::string_view history = "history";
// Payload: {"cloudProjectId", "commit", "fired", "folder", "localProjectId"},
// keys in that (byte) order, "fired" the script's elements as it wrote them.
inline constexpr std::string_view triggers_fired = "triggers_fired";
// Payload: the sign-in code, a string.
inline constexpr std::string_view desktop_auth_code = "desktop-auth-code";
// Payload: null.
inline constexpr std::string_view open_settings = "open-settings";
}  // namespace event_name

void emit_status(AppHandle& app, ProjectState state);
// `status` with "fetched", once a background fetch pass has ended.
void emit_status_fetched(AppHandle& app);
void emit_history(AppHandle& app, const std::string& project_id);

struct TriggersFired {
    std::string local_project_id;
    std::string cloud_project_id;
    std::string commit;
    std::string folder;
    std::vector<std::string> fired;  // each a JSON value, exactly as the script wrote it
};
// Sent as JSON text, so the fired elements reach the page byte for byte.
void emit_triggers_fired(AppHandle& app, const TriggersFired& fired);

void emit_desktop_auth_code(AppHandle& app, const std::string& code);
void emit_open_settings(AppHandle& app);
