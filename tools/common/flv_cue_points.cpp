/*
 * Collects the cue points of an FLV file by walking its tags from front to back. readFlvCuePoints
 * goes from tag header to tag header through a Window over the open file and hands the data of
 * each script tag that is small enough to parseFlvCuePoint, which steps through the AMF0 bytes
 * with a Reader. A tag that does not parse as a cue point is passed over and the walk goes on. A
 * pointer got from the Window holds only until the next call of at(), which may refill the buffer
 * under it.
 */
#include "flv_cue_points.h"

#include "flv_format.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

using namespace flv;

// A cue point's tag holds a few names and numbers; a larger one is not read.
constexpr std::uint32_t MaxCueTagBytes = 64 * 1024;
// A tag this far past the end of the range asked for ends the walk.
constexpr double LateTagSeconds = 10.0;
// Nested objects in "parameters" deeper than this are not cue points anyone wrote.
constexpr int MaxDepth = 16;

// The marker byte in front of an AMF0 value. ObjectEnd is no value: properties() looks for it
// after an empty name, and value() refuses it like other markers it has no case for.
enum Amf : std::uint8_t {
    Number = 0x00,
    Boolean = 0x01,
    String = 0x02,
    Object = 0x03,
    Null = 0x05,
    Undefined = 0x06,
    Reference = 0x07,
    EcmaArray = 0x08,
    ObjectEnd = 0x09,
    StrictArray = 0x0A,
    Date = 0x0B,
    LongString = 0x0C,
};

// Reads AMF0 values from a byte range; every read checks what is left.
class Reader final {
public:
    Reader(const std::uint8_t* data, std::size_t size)
        : p_(data)
        , end_(data + size) {}

    bool byte(std::uint8_t& out) {
        if (p_ == end_) {
            return false;
        }
        out = *p_++;
        return true;
    }
    // Big-endian number of at most 8 bytes, so 01 2C gives (1 << 8) | 44 = 300. When too few bytes
    // are left, the position and `out` stay as they were.
    bool be(std::size_t bytes, std::uint64_t& out) {
        if (static_cast<std::size_t>(end_ - p_) < bytes) {
            return false;
        }
        out = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            out = (out << 8) | *p_++;
        }
        return true;
    }
    // The length comes from the data, so it is held against what is left before the string is
    // assigned; a length that is too large allocates nothing.
    bool text(std::size_t length, std::string& out) {
        if (static_cast<std::size_t>(end_ - p_) < length) {
            return false;
        }
        out.assign(reinterpret_cast<const char*>(p_), length);
        p_ += length;
        return true;
    }
    bool shortString(std::string& out) {
        std::uint64_t length = 0;
        return be(2, length) && text(length, out);
    }
    bool number(double& out) {
        std::uint64_t bits = 0;
        if (!be(8, bits)) {
            return false;
        }
        // be() has already put the bits in host order, so copying them gives the double; a cast
        // would convert the integer's value instead.
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }

    // A value of `type` whose marker is read; numbers and strings are given back.
    bool value(std::uint8_t type, int depth, double* numberOut, std::string* textOut) {
        // value() and properties() call each other one level deeper for each nested object or
        // array; this limit keeps deeply nested data from using up the stack.
        if (depth > MaxDepth) {
            return false;
        }
        std::uint64_t n = 0;
        std::string ignored;
        double d = 0.0;
        switch (type) {
        case Number:
            if (!number(d)) {
                return false;
            }
            if (numberOut != nullptr) {
                *numberOut = d;
            }
            return true;
        // Values nobody asked for are still read to their end: an AMF0 object carries no byte size
        // to jump by, and the next name starts right where this value stops.
        case Boolean:
            return be(1, n);
        case String:
            return shortString(textOut != nullptr ? *textOut : ignored);
        case LongString:
            return be(4, n) && text(n, textOut != nullptr ? *textOut : ignored);
        case Null:
        case Undefined:
            return true;
        case Reference:
            return be(2, n);
        case Date:
            return be(8, n) && be(2, n);
        // The count is read only to get past it, as the end marker closes the list. The null cue
        // keeps a "name" or "time" inside "parameters" from replacing the cue point's own.
        case EcmaArray:
            return be(4, n) && properties(depth + 1, nullptr, nullptr);
        case Object:
            return properties(depth + 1, nullptr, nullptr);
        case StrictArray: {
            if (!be(4, n)) {
                return false;
            }
            // The count can be as high as 4294967295, but each element takes at least its marker
            // byte, so the loop ends no later than the data does.
            for (std::uint64_t i = 0; i < n; ++i) {
                std::uint8_t inner = 0;
                if (!byte(inner) || !value(inner, depth + 1, nullptr, nullptr)) {
                    return false;
                }
            }
            return true;
        }
        default:
            return false;
        }
    }

    // Name and value pairs up to the end marker; "name" and "time" are given back.
    bool properties(int depth, FlvCuePoint* cue, bool* hasTime) {
        for (;;) {
            std::string key;
            std::uint8_t type = 0;
            if (!shortString(key) || !byte(type)) {
                return false;
            }
            // Both parts are needed: an empty name with another marker is an ordinary property and
            // is read as one.
            if (key.empty() && type == ObjectEnd) {
                return true;
            }
            double number = NAN;
            std::string text;
            if (!value(type, depth, &number, &text)) {
                return false;
            }
            if (cue != nullptr && key == "name" && (type == String || type == LongString)) {
                cue->name = text;
            }
            // A time that is negative or not finite leaves the seconds as they were. When a name
            // or time is repeated, the last usable one wins.
            if (cue != nullptr && key == "time" && type == Number && std::isfinite(number) &&
                number >= 0.0) {
                cue->seconds = number;
                *hasTime = true;
            }
        }
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// Reads a file forward through a window, so that walking tens of thousands of tag headers
// costs a read per window rather than a call per tag.
class Window final {
public:
    explicit Window(int fd)
        : fd_(fd)
        , bytes_(WindowBytes) {}

    // The `size` bytes at `at`, or nullptr when the file does not hold them.
    const std::uint8_t* at(std::int64_t at, std::size_t size) {
        if (size > bytes_.size()) {
            return nullptr;
        }
        // Refills from `at` onwards, not around it, which suits a walk that only goes forward.
        // Nothing is filled at first, so the first request reads. Large tags are jumped over:
        // their bytes past the window are never read.
        if (at < start_ || at + static_cast<std::int64_t>(size) > start_ + filled_) {
            std::size_t done = 0;
            while (done < bytes_.size()) {
                const ssize_t n = ::pread(fd_, bytes_.data() + done, bytes_.size() - done,
                                          static_cast<off_t>(at + static_cast<std::int64_t>(done)));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            start_ = at;
            filled_ = static_cast<std::int64_t>(done);
            if (done < size) {
                return nullptr;
            }
        }
        return bytes_.data() + (at - start_);
    }

private:
    static constexpr std::size_t WindowBytes = 256 * 1024; // holds any cue point's tag whole
    int fd_;
    std::vector<std::uint8_t> bytes_;
    std::int64_t start_ = 0;
    std::int64_t filled_ = 0;
};

} // namespace

// `cue` is written only on success, so a caller's value survives data that breaks off halfway.
bool parseFlvCuePoint(const std::uint8_t* data, std::size_t size, double tagSeconds,
                      FlvCuePoint& cue) {
    Reader reader(data, size);
    std::uint8_t type = 0;
    std::string name;
    // `type` is used twice: first for the marker of the tag's name, then, once the name fits, for
    // the marker of the value behind it.
    if (!reader.byte(type) || type != String || !reader.shortString(name) || name != "onCuePoint" ||
        !reader.byte(type)) {
        return false;
    }
    std::uint64_t count = 0;
    if (type == EcmaArray && !reader.be(4, count)) {
        return false;
    }
    if (type != EcmaArray && type != Object) {
        return false;
    }
    FlvCuePoint read;
    // Set before the properties are read, so the tag's stamp stays when no usable "time" follows.
    read.seconds = tagSeconds;
    bool hasTime = false;
    if (!reader.properties(1, &read, &hasTime)) {
        return false;
    }
    cue = read;
    return true;
}

std::vector<FlvCuePoint> readFlvCuePoints(const std::string& path, double untilSeconds) {
    std::vector<FlvCuePoint> cues;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return cues;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return cues;
    }
    Window window(fd);
    const std::uint8_t* header = window.at(0, 9);
    if (header == nullptr || std::memcmp(header, "FLV", 3) != 0) {
        ::close(fd);
        return cues;
    }
    const std::uint32_t headerSize =
        (std::uint32_t{header[5]} << 24) | (header[6] << 16) | (header[7] << 8) | header[8];
    // The first tag follows the header and a four-byte size field: with a header of 9 bytes it
    // starts at 13.
    std::int64_t at = std::int64_t{headerSize} + TagTrailerSize;
    while (cues.size() < MaxFlvCuePoints) {
        const std::uint8_t* tag = window.at(at, TagHeaderSize);
        if (tag == nullptr) {
            break;
        }
        const std::uint32_t dataSize = (std::uint32_t{tag[1]} << 16) | (tag[2] << 8) | tag[3];
        // The low 24 bits of the stamp come first and its top 8 bits last: bytes 00 03 E8 01 give
        // 16777216 + 1000 = 16778216 ms.
        const std::uint32_t stamp =
            (std::uint32_t{tag[7]} << 24) | (tag[4] << 16) | (tag[5] << 8) | tag[6];
        const bool script = (tag[0] & 0x1F) == ScriptTag;
        const std::int64_t dataAt = at + std::int64_t{TagHeaderSize};
        if (dataAt + dataSize > info.st_size) {
            break; // a file cut short: its last tag is not whole
        }
        // Tags come in time order, give or take a picture's reordering.
        if (stamp / 1000.0 > untilSeconds + LateTagSeconds) {
            // With untilSeconds at 60, the walk stops at the first tag stamped above 70000 ms, so
            // cue points a little past the limit can still be returned. The default, infinity,
            // never stops it here.
            break;
        }
        // The tag's size, stamp and kind are copied out by now, because the next call of at() may
        // overwrite the bytes `tag` points to.
        if (script && dataSize <= MaxCueTagBytes) {
            const std::uint8_t* data = window.at(dataAt, dataSize);
            FlvCuePoint cue;
            if (data != nullptr && parseFlvCuePoint(data, dataSize, stamp / 1000.0, cue)) {
                cues.push_back(std::move(cue));
            }
        }
        // Moves at least 15 bytes on even for an empty tag, so the walk always ends.
        at = dataAt + dataSize + std::int64_t{TagTrailerSize};
    }
    ::close(fd);
    return cues;
}

} // namespace media
