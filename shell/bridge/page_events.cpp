/*
 * Fans events out to the page bridges through closures queued on this object's thread, which keeps
 * emission order and lets the lists go without a lock. add() changes the bridge list directly and
 * so must be called on that thread.
 */
#include "bridge/page_events.h"

#include <QMetaObject>

#include "bridge/page_bridge.h"

namespace {
// Carried as JSON text: a QJsonValue object would reach the page as [].
std::string payload_text_of(const nlohmann::json& payload) {
    // Invalid UTF-8 is replaced instead of making dump() throw.
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

void PageEvents::emit_event(const std::string& event, const nlohmann::json& payload) {
    // Serialised before queueing, so the caller's payload need not outlive this call.
    std::string payload_text = payload_text_of(payload);
    QMetaObject::invokeMethod(
        this,
        [this, event, payload_text = std::move(payload_text)] {
            for (const QPointer<PageBridge>& bridge : bridges_)
                if (bridge) bridge->deliver_event(event, payload_text);
        },
        Qt::QueuedConnection);
}

void PageEvents::emit_held_event(const std::string& event, const nlohmann::json& payload) {
    QMetaObject::invokeMethod(
        this,
        [this, event, payload_text = payload_text_of(payload)] {
            bool delivered = false;
            for (const QPointer<PageBridge>& bridge : bridges_) {
                if (!bridge || !bridge->listens_to(event)) continue;
                bridge->deliver_event(event, payload_text);
                delivered = true;
            }
            // Decided when the closure runs, not at emission, so a listener registered in the
            // meantime still gets the event directly.
            if (!delivered) held_[event].push_back(payload_text);
        },
        Qt::QueuedConnection);
}

void PageEvents::listener_added(PageBridge* bridge, const std::string& event) {
    // Queued: the page learns its listener's id from the answer to its
    // listen call, which must reach it before the first event does.
    QMetaObject::invokeMethod(
        this,
        [this, bridge = QPointer<PageBridge>(bridge), event] {
            auto held = held_.find(event);
            if (!bridge || held == held_.end() || !bridge->listens_to(event)) return;
            for (const std::string& payload_text : held->second) bridge->deliver_event(event, payload_text);
            // With two payloads held, the first listener gets both in order and a later one gets
            // neither.
            held_.erase(held);
        },
        Qt::QueuedConnection);
}

void PageEvents::add(PageBridge* bridge) {
    // Entries of destroyed bridges have turned null and are dropped here.
    bridges_.removeAll(nullptr);
    bridges_.append(bridge);
}

void DesktopAppHandle::emit_event(const std::string& event, const nlohmann::json& payload) {
    events_.emit_event(event, payload);
}
