/*
 * Turns the web engine's asynchronous calls into blocking ones for tests. run_js, await_js and
 * load_and_wait each start an operation and give wait_until a condition; wait_until keeps the Qt
 * event loop running, through which the answers arrive, until the condition holds or the time is
 * up.
 */
#include "page_driver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QUrl>
#include <QWebEnginePage>

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds gives true even with a
    // zero timeout.
    while (!done()) {
        if (timer.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QVariant run_js(QWebEnginePage& page, const QString& script) {
    QVariant result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    wait_until([&] { return done; });
    return result;
}

PromiseOutcome await_js(QWebEnginePage& page, const QString& expression) {
    static int counter = 0;
    // Each call gets a global of its own (window.__awaited1, then window.__awaited2), so a late
    // answer to an earlier call is not taken for this one's.
    const QString slot = QStringLiteral("window.__awaited%1").arg(++counter);
    // The expression runs inside then(), so an exception it throws at once becomes a rejection
    // like any other.
    run_js(page, QStringLiteral("%1 = undefined; Promise.resolve().then(() => (%2)).then("
                                "v => { %1 = JSON.stringify({resolved: true, value: JSON.stringify(v)}); },"
                                "e => { %1 = JSON.stringify({resolved: false, reason: String(e)}); });")
                     .arg(slot, expression));
    QString text;
    wait_until([&] {
        QVariant v = run_js(page, slot);
        // While the promise is pending the slot is undefined, not a string, and polling goes on.
        if (v.typeId() != QMetaType::QString) return false;
        text = v.toString();
        return true;
    });
    PromiseOutcome outcome;
    if (text.isEmpty()) return outcome;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    outcome.settled = true;
    outcome.resolved = o.value("resolved").toBool();
    // The value is JSON within JSON: a resolved 42 arrives as the text 42, a resolved string still
    // in its quotes.
    outcome.value = o.value("value").toString().toStdString();
    outcome.reason = o.value("reason").toString().toStdString();
    return outcome;
}

bool load_and_wait(QWebEnginePage& page, const QUrl& url) {
    // The spy must be connected before load(), or an early signal could be missed.
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(url);
    if (!wait_until([&] { return finished.count() > 0; })) return false;
    return finished.takeFirst().at(0).toBool();
}
