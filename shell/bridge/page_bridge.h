#pragma once
// The one object a page reaches over QWebChannel. Every call is decided by the
// access authority first, with the calling context taken from the page's URL
// at that moment; arguments arrive as one JSON text and are decoded here.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

#include "access_authority.h"
#include "bridge/service_registry.h"
#include "bridge/shell_operations.h"
#include "state/app_handle.h"
#include "state/app_state.h"

class QWebEnginePage;
class PageEvents;
class CommandThread;

// What the bridges of all pages share; it outlives every page.
struct BridgeHost {
    const AccessAuthority* access = nullptr;
    AppHandle* app = nullptr;
    // The registered AppState; null before start-up registered it.
    std::function<AppState*()> state;
    ShellOperations* operations = nullptr;  // null: the shell's own commands are unavailable
    const ServiceRegistry* services = nullptr;
    PageEvents* events = nullptr;
    // Where the long commands run; null (or no getter): on the caller's thread,
    // which then waits for them.
    std::function<CommandThread*()> commands;
};

class PageBridge : public QObject {
    Q_OBJECT
public:
    PageBridge(QWebEnginePage* page, QString window_label, const BridgeHost& host);

    // kind "invoke": one of the program's commands (`name`; `group` unused).
    // kind "call": a framework or service command (`group`, `name`).
    // Answers {"ok":true,"value":<json>} or {"ok":false,"error":<text>}; a
    // command handed to the command thread answers {"pending":<call>} now and
    // its answer later through commandAnswered.
    Q_INVOKABLE QString request(const QString& kind, const QString& group, const QString& name,
                                const QString& arguments);

    // The caller as the page is now: own page only on the app scheme and host.
    CallingContext calling_context() const;

    // Sends the event to this page's listeners of it, if the page is still ours.
    void deliver_event(const std::string& event, const std::string& payload_json);
    // Whether the page, while still ours, has a listener for `event`.
    bool listens_to(const std::string& event) const;

Q_SIGNALS:
    // {"event":..,"id":..,"payload":..} for one listener, as JSON text.
    void eventEmitted(const QString& message);
    // {"call":<call>,"ok":..,"value"|"error":..} for a pending call, as JSON text.
    void commandAnswered(const QString& message);

private:
    // Nothing when the command went to the command thread as `call`.
    std::optional<CommandAnswer> answer(std::uint64_t call, const QString& kind, const std::string& group,
                                        const std::string& name, const QString& arguments);
    // False when the command thread no longer takes jobs.
    bool hand_to_command_thread(CommandThread& commands, std::uint64_t call, const std::string& name,
                               nlohmann::json args);
    void deliver_answer(std::uint64_t call, const CommandAnswer& answer);
    CommandAnswer event_call(const std::string& name, const nlohmann::json& args);
    CommandAnswer service_call(const std::string& group, const std::string& name, const nlohmann::json& args,
                               const CallingContext& caller);

    QPointer<QWebEnginePage> page_;
    QString window_label_;
    BridgeHost host_;
    std::map<std::uint64_t, std::string> listeners_;  // id -> event
    std::uint64_t next_listener_id_ = 1;
    std::uint64_t next_call_ = 1;
};

// Makes the bridge available to every document of `page`: a QWebChannel
// holding the one object "quenby", and at document creation Qt's
// qwebchannel.js plus the script that defines window.__QUENBY__.
PageBridge* install_page_bridge(QWebEnginePage* page, const QString& window_label, const BridgeHost& host);

// The injected script (Qt's channel client plus ours); empty when Qt's
// resource cannot be read.
QString page_bridge_script();
