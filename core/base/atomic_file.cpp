#include "base/atomic_file.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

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

bool replace_file_unfollowed(const std::string& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    std::string temporary = path + ".tmp-" + std::to_string(counter.fetch_add(1)) + "-" +
                            std::to_string(std::filesystem::file_time_type::clock::now().time_since_epoch().count());
    // "x": fails when anything, a dangling link included, already has the name.
    std::FILE* out = std::fopen(temporary.c_str(), "wbx");
    if (!out) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    written = std::fclose(out) == 0 && written;
    std::error_code error;
    if (written) std::filesystem::rename(temporary, path, error);
    if (!written || error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}
