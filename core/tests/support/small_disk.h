#pragma once
// A real small file system (tmpfs) mounted for one test, to meet a full disk.
// Mounting needs the right to mount (root on most machines); where that is
// refused, `mounted()` is false and `refusal()` says why, for GTEST_SKIP.

#include <string>

class SmallDisk {
public:
    // Creates `folder` and mounts a tmpfs of `bytes` there.
    SmallDisk(const std::string& folder, long bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& refusal() const { return refusal_; }
    const std::string& folder() const { return folder_; }
    // Bytes still free for files.
    long free_bytes() const;

private:
    std::string folder_;
    bool mounted_ = false;
    std::string refusal_;
};
