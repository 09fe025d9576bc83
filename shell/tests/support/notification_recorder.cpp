// A freedesktop notification server for tests: owns
// org.freedesktop.Notifications on the session bus and appends every Notify
// call to a file as one JSON line. Usage: notification_recorder <file>; it
// creates <file>.ready once it owns the name.

#include <cstdio>
#include <fstream>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>

#include <nlohmann/json.hpp>

namespace {
// Handles the raw D-Bus messages for its object path itself, so no adaptor class is needed:
// handleMessage picks the method by name and sends each reply explicitly.
class Recorder : public QDBusVirtualObject {
public:
    explicit Recorder(std::string file) : file_(std::move(file)) {}

    // Describes the methods to callers that introspect first. It must stay in step with
    // handleMessage: Notify is declared with eight inputs, the count tested there, and one
    // unsigned output.
    QString introspect(const QString&) const override {
        return "<interface name=\"org.freedesktop.Notifications\">"
               "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
               "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
               "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/>"
               "<arg type=\"i\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>"
               "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
               "<method name=\"GetServerInformation\"><arg type=\"s\" direction=\"out\"/>"
               "<arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/>"
               "<arg type=\"s\" direction=\"out\"/></method>"
               "<method name=\"CloseNotification\"><arg type=\"u\" direction=\"in\"/></method>"
               "</interface>";
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // Of the eight arguments, 0 is the application name, 3 the summary and 4 the body. A call
        // with another count falls through to the end and is not recorded.
        if (member == "Notify" && args.size() == 8) {
            nlohmann::json line = {{"app_name", args[0].toString().toStdString()},
                                   {"summary", args[3].toString().toStdString()},
                                   {"body", args[4].toString().toStdString()}};
            // Opened in append mode for each call, so earlier lines are kept.
            std::ofstream out(file_, std::ios::app);
            // dump() writes without line breaks and escapes those inside strings, so a body of
            // several lines still takes one line in the file.
            out << line.dump() << "\n";
            // Incremented before use, so the first id is 1; the notification specification does
            // not allow 0. The unsigned type gives the "u" that the method declares.
            connection.send(message.createReply(QVariant::fromValue(++last_id_)));
            return true;
        }
        if (member == "GetCapabilities") {
            // A string list travels as a single argument of type "as", here with body text as the
            // one capability.
            connection.send(message.createReply(QStringList{"body"}));
            return true;
        }
        if (member == "GetServerInformation") {
            // A list of variants becomes separate arguments instead: four strings for name,
            // vendor, version and specification version.
            connection.send(message.createReply(QList<QVariant>{"recorder", "tests", "1", "1.2"}));
            return true;
        }
        if (member == "CloseNotification") {
            // The call has no result, but the empty reply is still needed so that a waiting caller
            // does not run into its timeout.
            connection.send(message.createReply());
            return true;
        }
        // Tells Qt that the message was not handled, and Qt then answers the caller with an error.
        return false;
    }

private:
    std::string file_;
    unsigned last_id_ = 0;
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: notification_recorder <file>\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Lives until the event loop ends, as the bus connection keeps only a pointer to it.
    Recorder recorder(argv[1]);
    // The object is registered before the name, so a client that sees the name owned also finds
    // the object behind it. Registering the name fails when another notification server holds it
    // on this bus.
    if (!bus.registerVirtualObject("/org/freedesktop/Notifications", &recorder) ||
        !bus.registerService("org.freedesktop.Notifications")) {
        std::fprintf(stderr, "notification_recorder: cannot own the name: %s\n",
                     bus.lastError().message().toLocal8Bit().constData());
        return 1;
    }
    // An empty file is the whole signal: a test can wait for it to appear before it sends a
    // notification.
    QFile ready(QString::fromLocal8Bit(argv[1]) + ".ready");
    ready.open(QIODevice::WriteOnly);
    ready.close();
    // Messages are delivered from this loop, which runs until the process is stopped from outside.
    return app.exec();
}
