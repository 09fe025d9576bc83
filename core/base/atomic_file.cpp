#include "base/atomic_file.h"

#include <QSaveFile>
#include <QString>

std::optional<std::string> replace_file_whole(const std::string& path, std::string_view bytes) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
    const auto size = static_cast<qint64>(bytes.size());
    // The explicit flush matters: commit() does not notice an error while it
    // flushes the buffer itself, and would rename a truncated file into place.
    if (file.write(bytes.data(), size) != size || !file.flush()) {
        std::string error = file.errorString().toStdString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString().toStdString();
    return std::nullopt;
}
