/*
 * Opens without blocking, asks the descriptor for the file's kind, then passes on pieces of at
 * most 64 KiB until the end.
 */
#include "base/regular_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool read_regular_file_pieces(const std::string& path, const std::function<void(std::string_view)>& take) {
    // Without O_NONBLOCK the open itself would wait for a FIFO's writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool read_to_end = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Only a read of zero bytes is the end; after an error, pieces already handed over
                // must be discarded by the caller.
                read_to_end = n == 0;
                break;
            }
            // The view points into `buffer`, which the next read overwrites, so `take` must copy
            // what it keeps.
            take(std::string_view(buffer, static_cast<size_t>(n)));
        }
    }
    ::close(fd);
    return read_to_end;
}

std::optional<std::string> read_regular_file(const std::string& path) {
    std::string bytes;
    if (!read_regular_file_pieces(path, [&](std::string_view piece) { bytes.append(piece); })) return std::nullopt;
    return bytes;
}
