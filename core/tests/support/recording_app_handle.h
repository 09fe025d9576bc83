#pragma once
// An AppHandle that records what the engine sent out, for assertions.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "state/app_handle.h"

class RecordingAppHandle : public AppHandle {
public:
    struct Event {
        std::string name;
        nlohmann::json payload;
        std::string payload_text;  // the payload as the handle received it, serialized
    };

    void emit_event(const std::string& event, const nlohmann::json& payload) override;
    void emit_event_json(const std::string& event, const std::string& payload_json) override;
    void show_notification(const std::string& title, const std::string& body) override;
    void set_launch_at_login(bool enabled) override;

    std::vector<Event> events() const;
    std::vector<std::string> event_names() const;
    // Bodies of the notifications, in order (every title is checked to be the product's).
    std::vector<std::string> notifications() const;
    std::vector<std::string> notification_titles() const;
    std::vector<bool> launch_at_login_calls() const;
    void clear();
    // How many times `event` was emitted with `payload`.
    size_t count(const std::string& event, const nlohmann::json& payload) const;
    // Waits until that count reaches `n`, for events sent from other threads;
    // false when `timeout` passed first.
    bool wait_for_count(const std::string& event, const nlohmann::json& payload, size_t n,
                        std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
    std::vector<std::pair<std::string, std::string>> notifications_;
    std::vector<bool> launch_calls_;
    size_t count_locked(const std::string& event, const nlohmann::json& payload) const;
};
