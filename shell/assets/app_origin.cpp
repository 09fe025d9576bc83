#include "assets/app_origin.h"

#include <QWebEngineUrlScheme>

void register_app_scheme() {
    QWebEngineUrlScheme scheme(APP_SCHEME);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure: the page is a secure context. Local: pages of other schemes cannot
    // load it. CORS-enabled: module scripts of the page load from it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl app_url(std::string_view key) {
    QUrl url;
    url.setScheme(APP_SCHEME);
    url.setHost(APP_HOST);
    url.setPath(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    return url;
}

bool is_own_page_url(const QUrl& url) {
    return url.scheme() == QLatin1String(APP_SCHEME) && url.host() == QLatin1String(APP_HOST) &&
           url.port() == -1 && url.userInfo().isEmpty();
}
