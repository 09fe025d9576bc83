#include "program/single_instance.h"

#include <memory>
#include <optional>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace {
using Role = InstanceClaim::Role;

// A launch that found the lock held waits this long for the other launch to
// finish deciding (it only connects or starts listening meanwhile).
constexpr int kLockWaitMs = 10'000;
constexpr int kConnectWaitMs = 3'000;
// The running program answers from its event loop, which a long start-up
// (git in every linked folder) can keep busy.
constexpr int kAnswerWaitMs = 10'000;
constexpr int kMessageWaitMs = 10'000;
constexpr qsizetype kMaxMessageBytes = 256 * 1024;
constexpr const char* kAnswer = "ok\n";

std::string launch_message(const std::vector<std::string>& links) {
    // Arguments may hold any bytes; the message is always valid JSON.
    return nlohmann::json{{"links", links}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<std::vector<std::string>> links_of_message(const QByteArray& line) {
    const nlohmann::json message = nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (!message.is_object() || !message.contains("links") || !message["links"].is_array()) return std::nullopt;
    std::vector<std::string> links;
    for (const auto& link : message["links"]) {
        if (!link.is_string()) return std::nullopt;
        links.push_back(link.get<std::string>());
    }
    return links;
}

InstanceClaim hand_over(QLocalSocket& running, const std::vector<std::string>& links) {
    const std::string message = launch_message(links);
    running.write(message.data(), static_cast<qint64>(message.size()));
    while (running.bytesToWrite() > 0)
        if (!running.waitForBytesWritten(kAnswerWaitMs))
            return {Role::Unreachable, nullptr, "the running program took no message: " +
                                                    running.errorString().toStdString()};
    QByteArray answer;
    while (!answer.contains('\n') && running.waitForReadyRead(kAnswerWaitMs)) answer += running.readAll();
    answer += running.readAll();
    if (answer == kAnswer) return {Role::HandedOver, nullptr, ""};
    // The message waits in the socket: the program reads it once its event loop turns.
    return {Role::HandedOver, nullptr, "the running program has not confirmed the links yet"};
}

// Reads one launch's message; answers it once it is whole.
void read_launch(QLocalSocket* launch, const std::shared_ptr<std::function<void(const std::vector<std::string>&)>>& on_launch) {
    QObject::connect(launch, &QLocalSocket::disconnected, launch, &QObject::deleteLater);
    QTimer::singleShot(kMessageWaitMs, launch, [launch] {
        launch->abort();
        launch->deleteLater();
    });
    auto received = std::make_shared<QByteArray>();
    auto take = [launch, received, on_launch] {
        if (received->contains('\n')) return;  // already answered
        *received += launch->readAll();
        const qsizetype end = received->indexOf('\n');
        if (end < 0) {
            if (received->size() > kMaxMessageBytes) launch->abort();
            return;
        }
        const std::optional<std::vector<std::string>> links = links_of_message(received->left(end));
        if (!links) {
            launch->abort();
            return;
        }
        launch->write(kAnswer);
        launch->disconnectFromServer();
        (*on_launch)(*links);
    };
    QObject::connect(launch, &QLocalSocket::readyRead, launch, take);
    if (launch->bytesAvailable() > 0) take();
}
}  // namespace

std::string instance_socket_path(const std::string& identifier) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return {};
    return folder.toStdString() + "/" + identifier + ".instance";
}

InstanceClaim claim_instance(const std::string& socket_path, const std::vector<std::string>& links,
                             QObject* server_parent) {
    if (socket_path.empty()) return {Role::First, nullptr, "no runtime folder: running without a single-instance guard"};
    const QString name = QString::fromStdString(socket_path);
    QLockFile deciding(name + ".lock");
    const bool locked = deciding.tryLock(kLockWaitMs);

    QLocalSocket running;
    running.connectToServer(name);
    if (running.waitForConnected(kConnectWaitMs)) return hand_over(running, links);
    // A listener that does not even take the connection is alive but stuck:
    // taking its socket over would run two programs on the same folders.
    if (running.error() == QLocalSocket::SocketTimeoutError)
        return {Role::Unreachable, nullptr, "the running program does not answer: " + running.errorString().toStdString()};

    // Nobody answers: no program runs, or one ended without removing its socket.
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(server_parent);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        const std::string reason = server->errorString().toStdString();
        delete server;
        return {Role::First, nullptr, "running without a single-instance guard: " + reason};
    }
    if (!locked)
        return {Role::First, server, "another launch kept " + deciding.fileName().toStdString() + " locked"};
    return {Role::First, server, ""};
}

void serve_later_launches(QLocalServer* server, std::function<void(const std::vector<std::string>&)> on_launch) {
    auto handler = std::make_shared<std::function<void(const std::vector<std::string>&)>>(std::move(on_launch));
    QObject::connect(server, &QLocalServer::newConnection, server, [server, handler] {
        while (QLocalSocket* launch = server->nextPendingConnection()) read_launch(launch, handler);
    });
}
