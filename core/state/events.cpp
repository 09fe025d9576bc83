/*
 * Wraps each event's value as JSON and hands it to the handle on the caller's thread, keeping no
 * state. Most go through emit as a JSON value; the fired triggers are assembled as text and take
 * emit_event_json instead.
 */
#include "state/events.h"

#include <nlohmann/json.hpp>

namespace {
void emit(AppHandle& app, std::string_view name, const nlohmann::json& payload) {
    app.emit_event(std::string(name), payload);
}

// Keys in byte order, as the page expects; the elements as the script wrote them.
std::string triggers_fired_payload(const TriggersFired& fired) {
    std::string elements = "[";
    // The size is 1 only while the text is just "[", so no comma precedes the first element: 1 and
    // 2 give [1,2], an empty list gives [].
    for (const auto& element : fired.fired) elements.append(elements.size() > 1 ? "," : "").append(element);
    elements += "]";
    auto text = [](const std::string& s) { return nlohmann::json(s).dump(); };
    // The elements go in unquoted, being JSON already; text() quotes and escapes the rest.
    return "{\"cloudProjectId\":" + text(fired.cloud_project_id) + ",\"commit\":" + text(fired.commit) +
           ",\"fired\":" + elements + ",\"folder\":" + text(fired.folder) +
           ",\"localProjectId\":" + text(fired.local_project_id) + "}";
}
}  // namespace

void emit_status(AppHandle& app, ProjectState state) {
    emit(app, event_name::status, std::string(project_state_text(state)));
}

void emit_status_fetched(AppHandle& app) { emit(app, event_name::status, "fetched"); }

void emit_history(AppHandle& app, const std::string& project_id) { emit(app, event_name::history, project_id); }

void emit_triggers_fired(AppHandle& app, const TriggersFired& fired) {
    app.emit_event_json(std::string(event_name::triggers_fired), triggers_fired_payload(fired));
}

void emit_desktop_auth_code(AppHandle& app, const std::string& code) { emit(app, event_name::desktop_auth_code, code); }

void emit_open_settings(AppHandle& app) { emit(app, event_name::open_settings, nullptr); }
