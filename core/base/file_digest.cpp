/*
 * Hashes content with SHA-256, streamed from a file or taken from memory at once; equal bytes give
 * equal text both ways.
 */
#include "base/file_digest.h"

#include <QCryptographicHash>

#include "base/regular_file.h"

std::optional<std::string> file_sha256_hex(const std::string& path) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto take = [&](std::string_view piece) { hash.addData(QByteArrayView(piece.data(), piece.size())); };
    // A read that breaks off midway gives nothing, not the digest of a part.
    if (!read_regular_file_pieces(path, take)) return std::nullopt;
    return hash.result().toHex().toStdString();
}

std::string sha256_hex(std::string_view bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}
