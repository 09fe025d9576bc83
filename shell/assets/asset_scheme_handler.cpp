/*
 * Answers the web view's requests for the program's own pages out of the embedded table. Each
 * request is checked for origin and method, its path becomes the table key, and serve_asset
 * supplies the bytes and type, which go back through a buffer tied to the job.
 */
#include "assets/asset_scheme_handler.h"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>

#include "assets/app_origin.h"
#include "assets/served_assets.h"

AssetSchemeHandler::AssetSchemeHandler(EmbeddedAssetTable table, std::string policy, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), table_(table), policy_(std::move(policy)) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (!is_own_page_url(url) || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Decoded because keys are plain relative paths: a request for /a%20b.js has to look up "/a
    // b.js".
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty() || path == QLatin1String("/")) path = QStringLiteral("/index.html");
    const std::string key = path.toStdString();
    // Looked up ahead of serve_asset, which returns nothing both for an unknown key and for an
    // entry that does not unpack; this way the first fails as UrlNotFound and the second as
    // RequestFailed.
    if (!table_.find(key)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    std::optional<ServedAsset> asset = serve_asset(table_, key, policy_);
    if (!asset) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The job owns the device and deletes it with itself.
    auto* buffer = new QBuffer(job);
    buffer->setData(asset->bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(asset->content_type, buffer);
}

void install_asset_scheme(QWebEngineProfile* profile, EmbeddedAssetTable table, const std::string& policy) {
    profile->installUrlSchemeHandler(APP_SCHEME, new AssetSchemeHandler(table, policy, profile));
}
