#pragma once
// A small tmpfs for tests of full disks and read-only folders (the tests run
// as root). Mounting may be refused in a container: mounted() then says so.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace zerlino::testing {

// A tmpfs mounted on a folder of the workspace, unmounted at the end.
class SmallDisk {
public:
    explicit SmallDisk(std::filesystem::path where, const std::string& size = "1m") : path_(std::move(where)) {
        std::filesystem::create_directories(path_);
        std::string options = "size=" + size;
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            reason_ = std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return path_; }

    // Fills the disk, then frees `room` bytes: the next write gets that far.
    void fillLeaving(size_t room) {
        const std::filesystem::path filler = path_ / "filler.bin";
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'x');
        off_t size = 0;
        for (;;) {
            ssize_t n = ::write(fd, block.data(), block.size());
            if (n <= 0) break;
            size += n;
        }
        ASSERT_EQ(::ftruncate(fd, size > static_cast<off_t>(room) ? size - static_cast<off_t>(room) : 0), 0);
        ::close(fd);
    }
    void makeReadOnly() {
        ASSERT_EQ(::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace zerlino::testing
