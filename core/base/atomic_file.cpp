/*
 * Writes new content under another name and then moves it into place, in two variants: one leans
 * on QSaveFile, the other takes the steps by hand. The names the second one builds are those
 * is_own_temporary_name recognises, so the two must change together. Both hand back the text of
 * the step that failed.
 */
#include "base/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
        // Copied before cancelling, because cancelWriting sets an error of its own.
        std::string error = file.errorString().toStdString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString().toStdString();
    return std::nullopt;
}

namespace {
bool failed(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

bool replace_file_unfollowed(const std::string& path, std::string_view bytes, std::string* error) {
    static std::atomic<unsigned> counter{0};
    // The counter keeps threads of one process apart and the clock keeps runs apart. Staying in
    // the folder of `path` lets the later rename work within one file system.
    std::string temporary = path + std::string(OWN_TEMPORARY_MARK) + std::to_string(counter.fetch_add(1)) + "-" +
                            std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    // "x": fails when anything, a dangling link included, already has the name.
    std::FILE* out = std::fopen(temporary.c_str(), "wbx");
    if (!out) return failed(error, std::strerror(errno));
    std::error_code ignored;
    // The user's mode (a script's executable bit, a private file) outlives our rewrite.
    if (std::filesystem::file_status old = std::filesystem::symlink_status(path, ignored);
        std::filesystem::is_regular_file(old))
        std::filesystem::permissions(temporary, old.permissions(), std::filesystem::perm_options::replace, ignored);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // errno is read at once, before fclose can overwrite it.
    std::string write_error = written ? "" : std::strerror(errno);
    // Bytes may still sit in the stream's buffer, so a full disk can show up only here; an earlier
    // write error keeps precedence.
    if (std::fclose(out) != 0 && written) {
        written = false;
        write_error = std::strerror(errno);
    }
    std::error_code renamed;
    if (written) std::filesystem::rename(temporary, path, renamed);
    if (!written || renamed) {
        std::filesystem::remove(temporary, ignored);
        return failed(error, written ? renamed.message() : write_error);
    }
    return true;
}

// "a.md.quenby-tmp-3-17" leaves the tail "3-17", and both halves are digits, so it matches.
// "a.md.quenby-tmp-3-1-7" fails, since the second half "1-7" holds a dash. A name that begins with
// the mark has no file name before it and is refused.
bool is_own_temporary_name(std::string_view file_name) {
    const std::size_t mark = file_name.rfind(OWN_TEMPORARY_MARK);
    if (mark == std::string_view::npos || mark == 0) return false;
    std::string_view tail = file_name.substr(mark + OWN_TEMPORARY_MARK.size());
    const std::size_t dash = tail.find('-');
    return dash != std::string_view::npos && is_digits(tail.substr(0, dash)) && is_digits(tail.substr(dash + 1));
}
