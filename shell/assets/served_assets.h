#pragma once
// Turning an embedded entry into the bytes the web view gets: unpacked, typed
// by its extension, and for HTML with the content security policy inserted
// (scheme replies carry no headers, so the policy travels in the page).

#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>

#include "embedded_assets.h"

struct ServedAsset {
    QByteArray bytes;
    QByteArray content_type;
};

// The brotli stream unpacked; nothing when it is corrupt or its size is not
// the recorded one.
std::optional<QByteArray> unpack_asset(const EmbeddedAsset& asset);

// The content type for a key, by its extension; octet-stream for others.
QByteArray content_type_for(std::string_view key);

// `html` with <meta http-equiv="Content-Security-Policy"> right after the
// opening head tag (or at the very start when there is none), before any script.
QByteArray with_policy_meta(const QByteArray& html, const std::string& policy);

// The entry for an exact key; nothing for an unknown key or a corrupt entry.
std::optional<ServedAsset> serve_asset(const EmbeddedAssetTable& table, std::string_view key,
                                       const std::string& policy);
