#pragma once
// Events from the engine to the page of every window, and the desktop side of
// AppHandle that sends them.

#include <map>
#include <string>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>

#include "state/app_handle.h"

class PageBridge;

class PageEvents : public QObject {
    Q_OBJECT
public:
    explicit PageEvents(QObject* parent = nullptr) : QObject(parent) {}

    // From any thread: the event reaches every bridge's listeners on this
    // object's thread, in the order emitted.
    void emit_event(const std::string& event, const nlohmann::json& payload);
    // As emit_event, but while no page listens for `event` the payload is
    // kept for the first listener that registers: a later launch's link may
    // come before the page is ready for it.
    void emit_held_event(const std::string& event, const nlohmann::json& payload);

    void add(PageBridge* bridge);
    // Called by a bridge on its thread when a listener for `event` registered.
    void listener_added(PageBridge* bridge, const std::string& event);

private:
    QList<QPointer<PageBridge>> bridges_;
    std::map<std::string, std::vector<std::string>> held_;  // event -> payloads as JSON text
};

// The events half of the desktop AppHandle; the tray program adds
// notifications and launch at login.
class DesktopAppHandle : public AppHandle {
public:
    explicit DesktopAppHandle(PageEvents& events) : events_(events) {}
    void emit_event(const std::string& event, const nlohmann::json& payload) override;

private:
    PageEvents& events_;
};
