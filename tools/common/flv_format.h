#pragma once

// What every reader of FLV bytes shares: the sizes and kinds of its tags, big-endian numbers,
// and a file read by position. Plain C++ and POSIX, so the fuzz targets take it as it is.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media::flv {

inline constexpr std::size_t FileHeaderSize = 9;
inline constexpr std::size_t TagHeaderSize = 11;
inline constexpr std::size_t TagTrailerSize = 4; // the size of the tag, repeated after it
inline constexpr std::uint8_t AudioTag = 8;
inline constexpr std::uint8_t VideoTag = 9;
inline constexpr std::uint8_t ScriptTag = 18;

inline std::uint32_t be24(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | be24(p + 1);
}

// A regular file read by position, closed on every path; size() is -1 for anything else.
class PositionalFile final {
public:
    explicit PositionalFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat info {};
        if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
            size_ = info.st_size;
        }
    }
    ~PositionalFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PositionalFile(const PositionalFile&) = delete;
    PositionalFile& operator=(const PositionalFile&) = delete;

    std::int64_t size() const { return size_; }

    // Reads [offset, offset + count) into `bytes`, shorter at the end of the file; false on a
    // read error.
    bool read(std::int64_t offset, std::size_t count, std::vector<std::uint8_t>& bytes) const {
        bytes.resize(count);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd_, bytes.data() + done, count - done,
                                      static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
            if (n < 0) {
                return false;
            }
            if (n == 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        return true;
    }

private:
    int fd_ = -1;
    std::int64_t size_ = -1;
};

} // namespace media::flv
