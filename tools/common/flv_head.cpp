/*
 * Describes an FLV file from the tags in its first bytes, without decoding anything.
 * readFlvHeadFile fills a buffer from the file and readFlvHead walks it tag by tag, noting codecs,
 * order and oddities, and lets readFlv1Picture and readMp3Frame fill in what the first picture and
 * sound headers tell. Those two leave their zeros in place when a header does not fit, so one bad
 * packet does not end the walk. The walk stops when enough packets are gathered, when the bytes
 * run out or after MaxTags tags.
 */
#include "flv_head.h"

#include "flv_format.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace media {

namespace {

using namespace flv;

constexpr int Flv1Codec = 2;
constexpr int Mp3Format = 2;
constexpr int CommandFrame = 5;
// Script and unknown tags count too, so a head of odd tags ends soon.
constexpr int MaxTags = 256;

// Bits from the most significant on; reading past the end gives false.
class BitReader final {
public:
    BitReader(const std::uint8_t* bytes, std::size_t size)
        : bytes_(bytes)
        , size_(size) {}

    // Takes one bit at a time, so a field may cross bytes: at bit 17 it reads byte 2 and shifts by
    // 7 - 1 = 6. `count` may be at most 32, or the first bits are pushed out of `value`.
    bool read(int count, std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (at_ >= size_ * 8) {
                return false;
            }
            const std::uint8_t byte = bytes_[at_ / 8];
            value = (value << 1) | ((byte >> (7 - at_ % 8)) & 1U);
            ++at_;
        }
        return true;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The FLV1 picture header: a 17-bit start code, version, time, the size (a code for the
// common ones, else 8 or 16 bits each) and the picture type (0 stands alone).
void readFlv1Picture(const std::uint8_t* data, std::size_t size, FlvPictureHead& picture) {
    static constexpr int Sizes[5][2] = {{352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
    BitReader bits(data, size);
    std::uint32_t start = 0;
    std::uint32_t version = 0;
    std::uint32_t time = 0;
    std::uint32_t code = 0;
    // Code 7 has no size, and refusing it here keeps the table index below within 0 to 4.
    if (!bits.read(17, start) || start != 1 || !bits.read(5, version) || version > 1 ||
        !bits.read(8, time) || !bits.read(3, code) || code == 7) {
        return;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (code <= 1) {
        const int length = code == 0 ? 8 : 16;
        if (!bits.read(length, width) || !bits.read(length, height)) {
            return;
        }
    } else {
        // Codes 2 to 6 index the table from 0: code 5 gives Sizes[3], 320 by 240.
        width = Sizes[code - 2][0];
        height = Sizes[code - 2][1];
    }
    std::uint32_t type = 0;
    if (!bits.read(2, type) || type == 3 || width == 0 || height == 0) {
        return;
    }
    // Nothing is written before the whole header has passed, so a picture has both sizes or
    // neither.
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    // The tag and the picture header must both call it a key picture. When the header cannot be
    // read, the tag's word stands.
    picture.key = picture.key && type == 0;
}

// An MPEG audio layer III frame header: its sample rate and channels.
void readMp3Frame(const std::uint8_t* data, std::size_t size, FlvSoundHead& sound) {
    static constexpr int Rates[3] = {44100, 48000, 32000};
    if (size < 4 || data[0] != 0xff || (data[1] & 0xe0) != 0xe0) {
        return;
    }
    const int version = (data[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (data[1] >> 1) & 3;   // 1 is layer III
    const int bitRate = data[2] >> 4;
    const int rate = (data[2] >> 2) & 3;
    // Refuses the reserved version and rate, the other layers, and bit rate codes 0 (free format)
    // and 15 (invalid), so `rate` stays within the table.
    if (version == 1 || layer != 1 || bitRate == 0 || bitRate == 15 || rate == 3) {
        return;
    }
    // The table holds MPEG-1 rates; MPEG-2 has half and MPEG-2.5 a quarter of them. FF FB 90 64
    // gives version 3 and rate 0, so 44100 Hz, and its channel mode 1 means two channels.
    sound.sampleRate = Rates[rate] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    sound.channels = (data[3] >> 6) == 3 ? 1 : 2;
}

} // namespace

std::optional<FlvHead> readFlvHead(const std::uint8_t* bytes, std::size_t size) {
    if (size < FileHeaderSize || bytes[0] != 'F' || bytes[1] != 'L' || bytes[2] != 'V' ||
        bytes[3] != 1) {
        return std::nullopt;
    }
    FlvHead head;
    head.announcesVideo = (bytes[4] & 1) != 0;
    head.announcesAudio = (bytes[4] & 4) != 0;
    const std::size_t dataOffset = (std::size_t{bytes[5]} << 24) | be24(bytes + 6);
    if (dataOffset < FileHeaderSize || dataOffset > size) {
        return std::nullopt;
    }
    std::size_t at = dataOffset + TagTrailerSize;
    for (int tags = 0; tags < MaxTags; ++tags) {
        // A file that does not announce sound is not held up waiting for sound packets. The test
        // comes before the bounds checks, so a head complete at the very last byte does not count
        // as ended early.
        if (head.pictures.size() >= FlvHead::HeadPackets &&
            (head.sounds.size() >= FlvHead::HeadPackets || !head.announcesAudio)) {
            return head;
        }
        // `at` can lie past the end, as the trailer is added unchecked. With size 10 and `at` 13,
        // min gives 10 and 0 bytes are left, where a plain subtraction would wrap around.
        if (size - std::min(size, at) < TagHeaderSize) {
            head.reachedEnd = true;
            return head;
        }
        const std::uint8_t* tag = bytes + at;
        const std::size_t dataSize = be24(tag + 1);
        if (size - at - TagHeaderSize < dataSize) {
            head.reachedEnd = true;
            return head;
        }
        const std::int64_t milliseconds =
            static_cast<std::int64_t>(be24(tag + 4) | (std::uint32_t{tag[7]} << 24));
        const std::uint8_t* data = tag + TagHeaderSize;
        const std::uint8_t type = tag[0] & 0x1f;
        if ((tag[0] & 0x20) != 0) {
            head.unusual = true;
        }
        // Empty tags are sorted out first, so the branches below can read data[0].
        if ((type == VideoTag || type == AudioTag) && dataSize == 0) {
            head.unusual = true;
        } else if (type == VideoTag) {
            const int codec = data[0] & 0x0f;
            if ((data[0] >> 4) == CommandFrame) {
                head.unusual = true;
            }
            if (head.videoCodec < 0) {
                head.videoCodec = codec;
                // True only if no sound tag with data has come yet, which is why it is set once,
                // at the first picture tag.
                head.videoFirst = head.audioFormat < 0;
            } else if (codec != head.videoCodec) {
                head.codecChanges = true;
            }
            if (head.pictures.size() < FlvHead::HeadPackets) {
                FlvPictureHead picture;
                picture.milliseconds = milliseconds;
                picture.key = (data[0] >> 4) == 1;
                // The codec byte is skipped; with nothing behind it the size is 0 and the reader
                // gives up at its first bit.
                if (codec == Flv1Codec) {
                    readFlv1Picture(data + 1, dataSize - 1, picture);
                }
                head.pictures.push_back(picture);
            }
        } else if (type == AudioTag) {
            const int format = data[0] >> 4;
            if (head.audioFormat < 0) {
                head.audioFormat = format;
            } else if (format != head.audioFormat) {
                head.codecChanges = true;
            }
            if (head.sounds.size() < FlvHead::HeadPackets) {
                FlvSoundHead sound;
                sound.milliseconds = milliseconds;
                if (format == Mp3Format) {
                    readMp3Frame(data + 1, dataSize - 1, sound);
                }
                head.sounds.push_back(sound);
            }
        }
        at += TagHeaderSize + dataSize + TagTrailerSize;
    }
    // Reached when MaxTags tags were not enough. reachedEnd stays false here although packets may
    // be lacking, so the lists' sizes have to be looked at too.
    return head;
}

std::optional<FlvHead> readFlvHeadFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(HeadBytes);
    std::size_t done = 0;
    // read() may return less than asked for, so it is repeated until the buffer is full or the
    // file ends. A read error counts as the end, and the bytes read before it are still used.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return readFlvHead(bytes.data(), done);
}

} // namespace media
