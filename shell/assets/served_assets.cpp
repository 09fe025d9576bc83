/*
 * Turns an entry of the embedded table into what the web view receives. serve_asset runs the steps
 * in order: find the entry, decompress it, choose the type by extension and, for HTML, insert the
 * policy. Nothing is cached, so each call unpacks the entry again.
 */
#include "assets/served_assets.h"

#include <array>
#include <utility>

#include <brotli/decode.h>

std::optional<QByteArray> unpack_asset(const EmbeddedAsset& asset) {
    QByteArray out(static_cast<qsizetype>(asset.unpacked_size), Qt::Uninitialized);
    size_t size = asset.unpacked_size;
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        asset.stored_size, asset.stored, &size, reinterpret_cast<uint8_t*>(out.data()));
    // `size` went in as the buffer's capacity and now holds the bytes written. A stream longer
    // than recorded does not fit and fails to decode; a shorter one succeeds and is caught by the
    // comparison.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.unpacked_size) return std::nullopt;
    return out;
}

QByteArray content_type_for(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, const char*>, 14> kTypes = {{
        {".html", "text/html"},     {".js", "text/javascript"},  {".mjs", "text/javascript"},
        {".css", "text/css"},       {".png", "image/png"},       {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},   {".json", "application/json"}, {".woff2", "font/woff2"},
        {".woff", "font/woff"},     {".jpg", "image/jpeg"},      {".webp", "image/webp"},
        {".txt", "text/plain"},     {".map", "application/json"},
    }};
    const std::size_t slash = key.rfind('/');
    const std::size_t dot = key.rfind('.');
    // The dot must come after the last slash: "/app.min.js" gives ".js", while "/v1.2/readme" has
    // no extension. The comparison is case-sensitive, so ".JS" falls through to octet-stream.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const std::string_view extension = key.substr(dot);
        for (const auto& [ext, type] : kTypes)
            if (ext == extension) return type;
    }
    return "application/octet-stream";
}

QByteArray with_policy_meta(const QByteArray& html, const std::string& policy) {
    QByteArray content = QByteArray::fromStdString(policy);
    // The ampersand goes first; replaced later, it would turn the &quot; just written into
    // &amp;quot;.
    content.replace('&', "&amp;").replace('"', "&quot;").replace('<', "&lt;").replace('>', "&gt;");
    const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + content + "\">";

    qsizetype insert_at = 0;
    // The lower-case copy is for searching; it has the same length, so its positions hold in
    // `html`.
    const QByteArray lower = html.toLower();
    for (qsizetype from = 0; (from = lower.indexOf("<head", from)) >= 0; from += 5) {
        const qsizetype after = from + 5;
        if (after < lower.size() && lower[after] != '>' && lower[after] != ' ' && lower[after] != '\t' &&
            lower[after] != '\n' && lower[after] != '\r')
            continue;  // <header> and the like
        const qsizetype close = lower.indexOf('>', after);
        // In "<html><head><title>" the tag is found at 6 and closes at 11, so the policy goes in
        // at 12. A head tag that is never closed leaves the position at 0.
        if (close >= 0) insert_at = close + 1;
        break;
    }
    QByteArray out = html;
    out.insert(insert_at, meta);
    return out;
}

std::optional<ServedAsset> serve_asset(const EmbeddedAssetTable& table, std::string_view key,
                                       const std::string& policy) {
    const EmbeddedAsset* asset = table.find(key);
    if (!asset) return std::nullopt;
    std::optional<QByteArray> bytes = unpack_asset(*asset);
    if (!bytes) return std::nullopt;
    QByteArray type = content_type_for(key);
    if (type == "text/html") *bytes = with_policy_meta(*bytes, policy);
    return ServedAsset{std::move(*bytes), std::move(type)};
}
