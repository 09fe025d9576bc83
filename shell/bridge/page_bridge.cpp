/*
 * Turns each page request into a JSON reply and sends later answers and events back as signals. A
 * request passes the access decision first, then argument parsing, then one of three routes: an
 * event call, a service handler or one of the program's commands. Commands marked for the command
 * thread answer with a pending number, and their result returns through the GUI thread under that
 * number. The listener map and both counters have no lock, so the bridge's members must run on its
 * own thread. Whether the page is still ours is asked afresh for requests and deliveries, since
 * the page can navigate in between.
 */
#include "bridge/page_bridge.h"

#include <QLoggingCategory>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "assets/app_origin.h"
#include "bridge/command_arguments.h"
#include "bridge/command_thread.h"
#include "bridge/dispatch_command.h"
#include "bridge/gui_thread.h"
#include "bridge/page_events.h"
#include "bridge/rejection_texts.h"

// With critical as the default threshold, the debug lines below stay silent until a logging rule
// enables the category.
Q_LOGGING_CATEGORY(lcBridge, "quenby.shell.bridge", QtCriticalMsg)

namespace {
// The answer's members after an opening brace and whatever precedes them.
std::string answer_members(const CommandAnswer& answer) {
    // A resolved text goes in unquoted, so it must already be valid JSON: 5 becomes
    // "ok":true,"value":5. A rejection is plain text and json_text quotes it. The opening brace is
    // left to the caller, so that deliver_answer can put the call number first.
    return answer.kind == CommandAnswer::Kind::Resolved ? R"("ok":true,"value":)" + answer.text + "}"
                                                        : R"("ok":false,"error":)" + json_text(answer.text) + "}";
}

QString envelope(const CommandAnswer& answer) { return QString::fromStdString("{" + answer_members(answer)); }

void log_answer(const QString& kind, const QString& group, const QString& name, const CommandAnswer& answer) {
    if (answer.kind == CommandAnswer::Kind::Resolved)
        qCDebug(lcBridge) << kind << group << name << "resolved";
    else
        qCDebug(lcBridge) << kind << group << name << "rejected:" << QString::fromStdString(answer.text);
}
}  // namespace

PageBridge::PageBridge(QWebEnginePage* page, QString window_label, const BridgeHost& host)
    : QObject(page), page_(page), window_label_(std::move(window_label)), host_(host) {}

CallingContext PageBridge::calling_context() const {
    // page_ becomes null once the page is destroyed, and the caller then counts as not being our
    // page.
    return CallingContext{page_ && is_own_page_url(page_->url()), window_label_.toStdString()};
}

QString PageBridge::request(const QString& kind, const QString& group, const QString& name,
                            const QString& arguments) {
    // Requests answered at once use up a number too, so pending numbers may have gaps but do not
    // repeat within a bridge.
    const std::uint64_t call = next_call_++;
    const std::optional<CommandAnswer> answered = answer(call, kind, group.toStdString(), name.toStdString(), arguments);
    if (!answered) {
        qCDebug(lcBridge) << kind << group << name << "queued as call" << call;
        return QString::fromStdString(R"({"pending":)" + std::to_string(call) + "}");
    }
    log_answer(kind, group, name, *answered);
    return envelope(*answered);
}

std::optional<CommandAnswer> PageBridge::answer(std::uint64_t call, const QString& kind, const std::string& group,
                                                const std::string& name, const QString& arguments) {
    const CallingContext caller = calling_context();
    const bool own_command = kind == QLatin1String("invoke");
    // Any kind other than invoke and call ends here, before an access decision is asked for.
    if (!own_command && kind != QLatin1String("call")) return CommandAnswer::rejected(rejection::command_not_found(name));

    const AccessDecision decision =
        own_command ? host_.access->decide_own_command(name, caller) : host_.access->decide(group, name, caller);
    // Refusing before the arguments are parsed means a caller without access learns nothing about
    // whether they were well formed.
    if (!decision.allowed) return CommandAnswer::rejected(decision.refusal);

    const std::string called = own_command ? name : group + "." + name;
    // With exceptions turned off, malformed text gives a discarded value, which the next line
    // turns into a rejection.
    nlohmann::json args = nlohmann::json::parse(arguments.toStdString(), nullptr, false);
    if (args.is_discarded()) return CommandAnswer::rejected(rejection::arguments_not_json(called));

    if (!own_command) return group == "event" ? event_call(name, args) : service_call(group, name, args, caller);

    CommandThread* commands = host_.commands ? host_.commands() : nullptr;
    if (commands && runs_on_command_thread(name)) {
        // An empty optional makes request() reply with the pending number. If the job is not
        // taken, the command has not run and is rejected at once.
        if (hand_to_command_thread(*commands, call, name, std::move(args))) return std::nullopt;
        return CommandAnswer::rejected(rejection::program_quitting(name));
    }
    // Reached by short commands, and by long ones when there is no command thread; the operation
    // then finishes before the page gets its reply.
    AppState* state = host_.state ? host_.state() : nullptr;
    CommandAnswer answer = dispatch_command(name, args, *host_.app, state, host_.operations);
    if (answer.kind == CommandAnswer::Kind::NotHandled) return CommandAnswer::rejected(rejection::command_not_found(name));
    return answer;
}

bool PageBridge::hand_to_command_thread(CommandThread& commands, std::uint64_t call, const std::string& name,
                                       nlohmann::json args) {
    // Taken now, on the event loop: the job must not reach back into the bridge,
    // which may be gone by the time it ends. The state, the handle and the
    // operations live as long as the program.
    AppState* state = host_.state ? host_.state() : nullptr;
    AppHandle* app = host_.app;
    ShellOperations* operations = host_.operations;
    // The weak pointer is tested only inside the closure on the GUI thread, where the bridge
    // lives, so it cannot be destroyed between the test and the call.
    QPointer<PageBridge> bridge(this);
    // The copy capture matters for name: it is a reference here, and the job may run after the
    // caller's string is gone.
    return commands.post([=, args = std::move(args)] {
        CommandAnswer answered = dispatch_command(name, args, *app, state, operations);
        run_on_gui_thread([bridge, call, answered = std::move(answered)] {
            if (bridge) bridge->deliver_answer(call, answered);
        });
    });
}

void PageBridge::deliver_answer(std::uint64_t call, const CommandAnswer& answer) {
    // The document that asked may have been replaced by one of another origin.
    if (!calling_context().own_page) return;
    qCDebug(lcBridge) << "call" << call << (answer.kind == CommandAnswer::Kind::Resolved ? "resolved" : "rejected");
    // Call 7 resolved with null is sent as {"call":7,"ok":true,"value":null}; the page finds the
    // waiting promise by the 7.
    Q_EMIT commandAnswered(QString::fromStdString(R"({"call":)" + std::to_string(call) + "," + answer_members(answer)));
}

CommandAnswer PageBridge::event_call(const std::string& name, const nlohmann::json& args) {
    const std::string called = "event." + name;
    const CommandPayload payload = args;
    CommandArguments reader(called, payload);
    if (name == "listen") {
        std::string event = reader.text("event", TextSize::Name);
        if (reader.failed()) return CommandAnswer::rejected(reader.failure());
        const std::uint64_t id = next_listener_id_++;
        // Stored before listener_added is told, because the release of held events checks
        // listens_to() first.
        listeners_[id] = event;
        if (host_.events) host_.events->listener_added(this, event);
        return CommandAnswer::resolved(std::to_string(id));
    }
    if (name == "unlisten") {
        // Read only to insist that the key is present and valid; the removal below goes by id
        // alone.
        reader.text("event", TextSize::Name);
        if (reader.failed()) return CommandAnswer::rejected(reader.failure());
        auto id = args.find("id");
        if (id == args.end()) return CommandAnswer::rejected(rejection::missing_key(called, "id"));
        // Negative numbers, fractions and strings such as "3" are refused here, so the conversion
        // to an unsigned id below cannot throw.
        if (!id->is_number_unsigned())
            return CommandAnswer::rejected(rejection::invalid_type(called, "id", *id, "a listener id"));
        // Erasing an unknown id does nothing, so a repeated unlisten still resolves with null.
        listeners_.erase(id->get<std::uint64_t>());
        return CommandAnswer::resolved("null");
    }
    return CommandAnswer::rejected(rejection::service_unavailable(called));
}

CommandAnswer PageBridge::service_call(const std::string& group, const std::string& name,
                                       const nlohmann::json& args, const CallingContext& caller) {
    const std::string called = group + "." + name;
    if (group == "opener" && name == "open_url") {
        const CommandPayload payload = args;
        CommandArguments reader(called, payload);
        const std::string url = reader.text("url", TextSize::Path);
        if (reader.failed()) return CommandAnswer::rejected(reader.failure());
        // The earlier decision saw only the group and name. The URL is an argument, so it needs
        // this second decision before the handler may see it.
        const AccessDecision in_scope = host_.access->decide_opener_url(url);
        if (!in_scope.allowed) return CommandAnswer::rejected(in_scope.refusal);
    }
    const ServiceHandler* handler = host_.services ? host_.services->find(group, name) : nullptr;
    if (!handler) return CommandAnswer::rejected(rejection::service_unavailable(called));
    return (*handler)(args, caller);
}

void PageBridge::deliver_event(const std::string& event, const std::string& payload_json) {
    if (!calling_context().own_page) return;
    for (const auto& [id, listened] : listeners_) {
        if (listened != event) continue;
        // Each matching listener gets its own message with its own id. The payload is inserted as
        // it stands and must be valid JSON, while the event name is quoted.
        const std::string message = R"({"event":)" + json_text(event) + R"(,"id":)" + std::to_string(id) +
                                    R"(,"payload":)" + payload_json + "}";
        Q_EMIT eventEmitted(QString::fromStdString(message));
    }
}

bool PageBridge::listens_to(const std::string& event) const {
    // Uses the same page test as deliver_event, so a page that would receive nothing does not
    // count as a listener and held events are not used up on it.
    if (!calling_context().own_page) return false;
    for (const auto& [id, listened] : listeners_)
        if (listened == event) return true;
    return false;
}

PageBridge* install_page_bridge(QWebEnginePage* page, const QString& window_label, const BridgeHost& host) {
    // Bridge and channel are children of the page and are deleted with it; the returned pointer
    // must not be deleted by the caller.
    auto* bridge = new PageBridge(page, window_label, host);
    auto* channel = new QWebChannel(page);
    // The script looks the object up as channel.objects.quenby, so the two names must change
    // together.
    channel->registerObject(QStringLiteral("quenby"), bridge);
    page->setWebChannel(channel);

    QWebEngineScript script;
    script.setName(QStringLiteral("quenby-bridge"));
    script.setSourceCode(page_bridge_script());
    // Creation time puts the API in place before the document's own scripts run, and the main
    // world lets those scripts see it.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);

    if (host.events) host.events->add(bridge);
    return bridge;
}
