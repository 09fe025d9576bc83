#pragma once
// Serves the embedded page on quenby://app: unpacked on request, never from disk.

#include <string>

#include <QWebEngineUrlSchemeHandler>

#include "embedded_assets.h"

class QWebEngineProfile;

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    AssetSchemeHandler(EmbeddedAssetTable table, std::string policy, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    EmbeddedAssetTable table_;
    std::string policy_;
};

// Installs the handler for the app scheme on `profile` (which owns it).
void install_asset_scheme(QWebEngineProfile* profile, EmbeddedAssetTable table, const std::string& policy);
