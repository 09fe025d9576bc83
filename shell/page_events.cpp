#include "page_events.h"

#include <QMetaObject>

#include "page_bridge.h"

void PageEvents::emit_event(const std::string& event, const nlohmann::json& payload) {
    // Carried as JSON text: a QJsonValue object would reach the page as [].
    std::string payload_text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    QMetaObject::invokeMethod(
        this,
        [this, event, payload_text = std::move(payload_text)] {
            for (const QPointer<PageBridge>& bridge : bridges_)
                if (bridge) bridge->deliver_event(event, payload_text);
        },
        Qt::QueuedConnection);
}

void PageEvents::add(PageBridge* bridge) {
    bridges_.removeAll(nullptr);
    bridges_.append(bridge);
}

void DesktopAppHandle::emit_event(const std::string& event, const nlohmann::json& payload) {
    events_.emit_event(event, payload);
}
