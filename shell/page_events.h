#pragma once
// Events from the engine to the page of every window, and the desktop side of
// AppHandle that sends them.

#include <string>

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

    void add(PageBridge* bridge);

private:
    QList<QPointer<PageBridge>> bridges_;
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
