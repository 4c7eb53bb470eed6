/*
 * Walks all tags of an FLV file and sums up its picture and sound streams: packets, bytes, stamps,
 * codec set-ups and key pictures. walkFlvStreams reads just the tag header and the first few data
 * bytes at each position, then jumps to the next tag; addPacket and addSetup keep the counts of
 * the stream they are given. Only set-up tags are read whole, to compare them. averageBitRate
 * works on the finished counts of one stream.
 */
#include "flv_stream_walk.h"

#include "flv_format.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

using namespace flv;

constexpr int Avc = 7;
constexpr int Hevc = 12;
constexpr int Aac = 10;
// A codec set-up is a few dozen bytes; one larger than this is not compared whole.
constexpr std::uint32_t MaxSetupBytes = 64 * 1024;
// Bytes of a tag's data that tell what it holds (codec byte, packet type, composition time).
constexpr std::size_t FactBytes = 5;

// `forward` is cleared by an equal stamp as well as by a smaller one, and is not set again here.
// lastMs is the stamp of the last packet in file order, which need not be the highest.
void addPacket(FlvStreamFacts& stream, std::int64_t stamp, std::uint32_t payload) {
    if (stream.packets > 0 && stamp <= stream.lastMs) {
        stream.forward = false;
    }
    if (stream.packets == 0) {
        stream.firstMs = stamp;
    }
    stream.lastMs = stamp;
    ++stream.packets;
    stream.bytes += payload;
}

// A set-up tag: counted when it differs from the first one (encoders may repeat theirs).
void addSetup(const flv::PositionalFile& file, std::int64_t dataAt, std::uint32_t dataSize,
              std::size_t skip, FlvStreamFacts& stream) {
    // A buffer of its own: the caller still holds a pointer into the one it read the tag header
    // into.
    std::vector<std::uint8_t> data;
    if (dataSize > MaxSetupBytes || !file.read(dataAt, dataSize, data) || data.size() < skip) {
        ++stream.setups; // unreadable: taken as a different one, which only means encoding
        return;
    }
    // Drops the bytes in front of the set-up itself, so that two tags differing only there still
    // compare as equal.
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(skip));
    if (!stream.firstSetup) {
        stream.firstSetup = std::move(data);
        stream.setups = 1;
    } else if (*stream.firstSetup != data) {
        // Compared with the first set-up, not the one before: A, B, A counts 2, while A, B, B
        // counts 3.
        ++stream.setups;
    }
}

} // namespace

std::optional<FlvStreamWalk> walkFlvStreams(const std::string& path) {
    const flv::PositionalFile file(path);
    std::vector<std::uint8_t> bytes;
    if (file.size() < 0 || !file.read(0, FileHeaderSize, bytes) || bytes.size() < FileHeaderSize ||
        std::memcmp(bytes.data(), "FLV", 3) != 0) {
        return std::nullopt;
    }
    const std::int64_t headerSize = (std::int64_t{bytes[5]} << 24) | be24(bytes.data() + 6);
    std::int64_t position = headerSize + static_cast<std::int64_t>(TagTrailerSize);
    // A file with nothing behind its header gives no result, rather than a walk with empty
    // streams.
    if (headerSize < static_cast<std::int64_t>(FileHeaderSize) || position >= file.size()) {
        return std::nullopt;
    }
    FlvStreamWalk walk;
    while (position + static_cast<std::int64_t>(TagHeaderSize) <= file.size()) {
        // Near the end of the file fewer than FactBytes data bytes may come back; only a header
        // that is not whole ends the walk here. `available` below tells how many there are.
        if (!file.read(position, TagHeaderSize + FactBytes, bytes) ||
            bytes.size() < TagHeaderSize) {
            walk.whole = false;
            break;
        }
        const std::uint8_t type = bytes[0] & 0x1f;
        const std::uint32_t dataSize = be24(bytes.data() + 1);
        const std::int64_t stamp =
            static_cast<std::int64_t>(be24(bytes.data() + 4) | (std::uint32_t{bytes[7]} << 24));
        // Offsets are kept in 64 bits, so adding a size taken from the file does not wrap in files
        // over 4 GB.
        const std::int64_t dataAt = position + static_cast<std::int64_t>(TagHeaderSize);
        const std::int64_t next = dataAt + static_cast<std::int64_t>(dataSize) +
                                  static_cast<std::int64_t>(TagTrailerSize);
        // An unknown kind means the walk has lost its place or the file holds something else, so
        // what was counted so far is marked as not the whole.
        if (type != AudioTag && type != VideoTag && type != ScriptTag) {
            walk.whole = false;
            break;
        }
        if (dataAt + static_cast<std::int64_t>(dataSize) > file.size()) {
            break; // a download cut off inside its last tag: the tags before it are the file
        }
        const std::uint8_t* data = bytes.data() + TagHeaderSize;
        const std::size_t available = bytes.size() - TagHeaderSize;
        // Frame type 5 is a command, not a picture, and must not count as a packet or set the
        // codec.
        if (type == VideoTag && available >= 1 && dataSize >= 1 && (data[0] >> 4) != 5) {
            const int codec = data[0] & 0x0f;
            const bool key = (data[0] >> 4) == 1;
            if (walk.video.codec < 0) {
                walk.video.codec = codec;
            }
            // These codecs put a packet type behind the codec byte: 0 is a set-up and 1 holds
            // pictures. Other types, such as the end of a sequence, add nothing.
            if (codec == Avc || codec == Hevc) {
                if (available >= FactBytes && data[1] == 0) {
                    addSetup(file, dataAt, dataSize, FactBytes, walk.video);
                } else if (available >= FactBytes && data[1] == 1) {
                    std::int32_t composition = static_cast<std::int32_t>(be24(data + 2));
                    // The composition time is a signed 24-bit number: FF FF D8 reads as 16777176,
                    // and taking 16777216 off gives -40 ms.
                    if ((composition & 0x800000) != 0) {
                        composition -= 0x1000000;
                    }
                    // Has to come before addPacket, which raises the count this test relies on.
                    if (walk.video.packets == 0) {
                        walk.firstPictureKey = key;
                    }
                    addPacket(walk.video, stamp, dataSize - FactBytes);
                    if (key) {
                        if (walk.keyPictures.size() < MaxKeyPictures) {
                            // Stored as the time the picture is shown, not the tag's stamp: stamp
                            // 1000 with composition 80 gives 1080. The list is capped, and keysCut
                            // tells that later key pictures were left out.
                            walk.keyPictures.push_back(stamp + composition);
                        } else {
                            walk.keysCut = true;
                        }
                    }
                }
            } else if (dataSize > 1) {
                if (walk.video.packets == 0) {
                    walk.firstPictureKey = key;
                }
                addPacket(walk.video, stamp, dataSize - 1);
            }
        } else if (type == AudioTag && available >= 1 && dataSize >= 1) {
            const int codec = data[0] >> 4;
            if (walk.audio.codec < 0) {
                walk.audio.codec = codec;
            }
            // AAC has a packet type behind its first byte too, but no composition time, so 2 bytes
            // are taken off instead of 5.
            if (codec == Aac) {
                if (available >= 2 && data[1] == 0) {
                    addSetup(file, dataAt, dataSize, 2, walk.audio);
                } else if (available >= 2 && data[1] == 1 && dataSize > 2) {
                    addPacket(walk.audio, stamp, dataSize - 2);
                }
            } else if (dataSize > 1) {
                addPacket(walk.audio, stamp, dataSize - 1);
            }
        }
        position = next;
    }
    return walk;
}

std::int64_t averageBitRate(const FlvStreamFacts& stream) {
    const std::int64_t span = stream.lastMs - stream.firstMs;
    // Two packets are the least that give a span, and they keep packets - 1 below from being zero.
    // A result of 0 means that no rate can be told.
    if (stream.packets < 2 || span <= 0) {
        return 0;
    }
    // The last packet lasts about as long as the others: the span holds packets - 1 of them.
    const long double seconds = static_cast<long double>(span) / 1000.0L *
                                static_cast<long double>(stream.packets) /
                                static_cast<long double>(stream.packets - 1);
    // 101 packets over 4000 ms last 4 * 101 / 100 = 4.04 seconds; with 505000 bytes that makes
    // 4040000 / 4.04 = 1000000 bits a second.
    return static_cast<std::int64_t>(static_cast<long double>(stream.bytes) * 8.0L / seconds);
}

} // namespace media
