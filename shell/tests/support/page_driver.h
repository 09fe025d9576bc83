#pragma once
// Drives a page's script from a test: run an expression, or wait for a
// promise, pumping the event loop meanwhile.

#include <chrono>
#include <functional>
#include <string>

#include <QString>
#include <QVariant>

class QWebEnginePage;

// Pumps events until `done` is true; false when `timeout` passed first.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The value of `script` in the page's main world.
QVariant run_js(QWebEnginePage& page, const QString& script);

struct PromiseOutcome {
    bool settled = false;
    bool resolved = false;
    std::string value;   // JSON.stringify of the resolved value
    std::string reason;  // String() of the rejection reason
};

// Evaluates `expression` (a promise or a value) and waits for it to settle.
PromiseOutcome await_js(QWebEnginePage& page, const QString& expression);

// Loads `url` and waits for the load to finish; false on a failed load.
bool load_and_wait(QWebEnginePage& page, const class QUrl& url);
