#pragma once
// The page of the status panel: it stays on the program's own origin, opens no
// windows, and hands links meant for the browser to whoever listens.

#include <QUrl>
#include <QWebEnginePage>

class PanelPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit PanelPage(QWebEngineProfile* profile, QObject* parent = nullptr);

Q_SIGNALS:
    // A navigation off the app origin that was refused.
    void navigationRefused(const QUrl& url);
    // A link the page wanted opened elsewhere (a refused link click, or a new
    // window); not opened here. The opener's scope still applies to it.
    void externalLinkRequested(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    // Console output goes to the page's logging category only (silent by default).
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
};
