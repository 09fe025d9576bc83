/*
 * Keeps what is sent through the handle in lists guarded by one mutex, so engine threads can write
 * while a test reads. Readers get copies, which stay valid after later events or clear(). Both
 * ways of emitting an event wake the threads blocked in wait_for_count.
 */
#include "recording_app_handle.h"

void RecordingAppHandle::emit_event(const std::string& event, const nlohmann::json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({event, payload, payload.dump()});
    changed_.notify_all();
}

void RecordingAppHandle::emit_event_json(const std::string& event, const std::string& payload_json) {
    std::lock_guard lock(mutex_);
    // The text is stored as it came, beside its parsed form, so a test can check key order and
    // spacing, which parsing may lose. Invalid JSON throws before anything is recorded.
    events_.push_back({event, nlohmann::json::parse(payload_json), payload_json});
    changed_.notify_all();
}

void RecordingAppHandle::show_notification(const std::string& title, const std::string& body) {
    std::lock_guard lock(mutex_);
    // No wake-up is needed here, as wait_for_count looks at events alone.
    notifications_.emplace_back(title, body);
}

void RecordingAppHandle::set_launch_at_login(bool enabled) {
    std::lock_guard lock(mutex_);
    launch_calls_.push_back(enabled);
}

std::vector<RecordingAppHandle::Event> RecordingAppHandle::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> RecordingAppHandle::event_names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& e : events_) names.push_back(e.name);
    return names;
}

std::vector<std::string> RecordingAppHandle::notifications() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> bodies;
    for (const auto& n : notifications_) bodies.push_back(n.second);
    return bodies;
}

std::vector<std::string> RecordingAppHandle::notification_titles() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> titles;
    for (const auto& n : notifications_) titles.push_back(n.first);
    return titles;
}

std::vector<bool> RecordingAppHandle::launch_at_login_calls() const {
    std::lock_guard lock(mutex_);
    return launch_calls_;
}

void RecordingAppHandle::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    notifications_.clear();
    launch_calls_.clear();
}

// The caller must hold mutex_, which is not recursive; that is why wait_for_count uses this and
// not count(). Payloads are compared as JSON values, so the key order of objects does not matter.
size_t RecordingAppHandle::count_locked(const std::string& event, const nlohmann::json& payload) const {
    size_t n = 0;
    for (const auto& e : events_)
        if (e.name == event && e.payload == payload) ++n;
    return n;
}

size_t RecordingAppHandle::count(const std::string& event, const nlohmann::json& payload) const {
    std::lock_guard lock(mutex_);
    return count_locked(event, payload);
}

bool RecordingAppHandle::wait_for_count(const std::string& event, const nlohmann::json& payload, size_t n,
                                        std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first sleep, so events that came earlier count. More than
    // n also satisfies it: three matches end a wait for two.
    return changed_.wait_for(lock, timeout, [&] { return count_locked(event, payload) >= n; });
}
