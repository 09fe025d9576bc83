#include "panel/panel_page.h"

#include <QLoggingCategory>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

#include "assets/app_origin.h"

Q_LOGGING_CATEGORY(lcPanelPage, "quenby.shell.page", QtCriticalMsg)

PanelPage::PanelPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // The page is local content (its scheme is local) that talks to its cloud
    // backend; the content security policy in its index.html names the hosts it may reach.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // Left unhandled, the request fails and no window opens.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { Q_EMIT externalLinkRequested(request.requestedUrl()); });
}

bool PanelPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
    if (is_own_page_url(url)) return true;
    qCDebug(lcPanelPage) << "refused navigation to" << url;
    if (is_main_frame) Q_EMIT navigationRefused(url);
    if (type == NavigationTypeLinkClicked) Q_EMIT externalLinkRequested(url);
    return false;
}

QWebEnginePage* PanelPage::createWindow(WebWindowType) { return nullptr; }

void PanelPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                         const QString& source) {
    qCDebug(lcPanelPage) << source << line << message;
}
