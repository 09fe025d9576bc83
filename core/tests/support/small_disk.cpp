/*
 * Mounts a tmpfs of limited size when constructed and detaches it when destroyed; a refused mount
 * is kept as text instead of thrown.
 */
#include "small_disk.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

SmallDisk::SmallDisk(const std::string& folder, long bytes) : folder_(folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        refusal_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
    }
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount away even while files on it are still open.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

long SmallDisk::free_bytes() const {
    struct statvfs st;
    if (::statvfs(folder_.c_str(), &st) != 0) return -1;
    // Available blocks times the block size: 256 blocks of 4096 bytes give 1048576.
    return static_cast<long>(st.f_bavail * st.f_frsize);
}
