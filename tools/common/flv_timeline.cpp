#include "flv_timeline.h"

#include "flv_format.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace media {

namespace {

using namespace flv;

// Bytes of a tag's data that tell what it holds (codec byte, packet type, composition time).
constexpr std::size_t FactBytes = 5;

// How far the first key picture is looked for: a cut fragment reaches one within seconds.
constexpr std::int64_t HeadByteLimit = 32 << 20;
constexpr int HeadTagLimit = 20000;
// Sound alone for this many tags (a minute or so): the file has no pictures to wait for.
constexpr int SoundOnlyTagLimit = 2000;
// The end is looked for in a window at the file's end that grows until it holds a tag.
constexpr std::int64_t FirstTailWindow = 1 << 20;
constexpr std::int64_t LastTailWindow = 16 << 20;
// The onMetaData tag is small; a larger one is not read whole.
constexpr std::uint32_t MaxScriptBytes = 1 << 20;
// A gap between two packets of a stream longer than this is a pause, not a packet's length.
constexpr double MaxStep = 1.0;

struct TagHeader {
    std::uint8_t type = 0;
    std::uint32_t dataSize = 0;
    std::int64_t timestamp = 0; // milliseconds
};

TagHeader tagHeader(const std::uint8_t* p) {
    TagHeader tag;
    tag.type = p[0] & 0x1f;
    tag.dataSize = be24(p + 1);
    // The fourth byte holds the upper eight bits of the 32-bit time stamp.
    tag.timestamp = static_cast<std::int64_t>(be24(p + 4) | (std::uint32_t{p[7]} << 24));
    return tag;
}

bool knownType(std::uint8_t type) {
    return type == AudioTag || type == VideoTag || type == ScriptTag;
}

// What a tag holds, from its first data bytes.
struct TagFacts {
    bool picture = false; // a coded picture (not a codec header or a command)
    bool key = false;     // ... that decodes on its own
    bool sound = false;   // coded sound (not a codec header)
    int compositionMs = 0;
};

TagFacts factsOf(const TagHeader& tag, const std::uint8_t* data, std::size_t available) {
    TagFacts facts;
    if (available == 0 || tag.dataSize == 0) {
        return facts;
    }
    if (tag.type == VideoTag) {
        const int frameType = data[0] >> 4;
        const int codec = data[0] & 0x0f;
        if (frameType == 5) {
            return facts; // video info or command frame
        }
        constexpr int Avc = 7;
        constexpr int Hevc = 12;
        if (codec == Avc || codec == Hevc) {
            // Packet type 1 is a picture; 0 the decoder set-up, 2 the end of the sequence.
            if (available < FactBytes || data[1] != 1) {
                return facts;
            }
            std::int32_t composition = static_cast<std::int32_t>(be24(data + 2));
            if ((composition & 0x800000) != 0) {
                composition -= 0x1000000;
            }
            facts.compositionMs = composition;
        }
        facts.picture = tag.dataSize > 1;
        facts.key = facts.picture && (frameType == 1 || frameType == 4);
    } else if (tag.type == AudioTag) {
        constexpr int Aac = 10;
        if ((data[0] >> 4) == Aac) {
            facts.sound = available >= 2 && data[1] == 1 && tag.dataSize > 2;
        } else {
            facts.sound = tag.dataSize > 1;
        }
    }
    return facts;
}

// The "duration" number of an onMetaData tag: the key's AMF0 text (length 8), then a number
// (type 0) of eight big-endian bytes.
std::optional<double> headerDuration(const std::vector<std::uint8_t>& data) {
    static const std::uint8_t key[] = {0, 8, 'd', 'u', 'r', 'a', 't', 'i', 'o', 'n', 0};
    const auto found = std::search(data.begin(), data.end(), std::begin(key), std::end(key));
    if (found == data.end() || data.end() - found < static_cast<std::ptrdiff_t>(sizeof key) + 8) {
        return std::nullopt;
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits = (bits << 8) | found[static_cast<std::ptrdiff_t>(sizeof key) + i];
    }
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads the first tags: the header's duration and the time of the first key picture.
void readHead(const flv::PositionalFile& file, std::int64_t firstTag, FlvTimeline& timeline) {
    std::vector<std::uint8_t> bytes;
    std::int64_t position = firstTag;
    bool metadataRead = false;
    for (int tags = 0; tags < HeadTagLimit && position < HeadByteLimit; ++tags) {
        if (!file.read(position, TagHeaderSize + FactBytes, bytes) ||
            bytes.size() < TagHeaderSize) {
            return;
        }
        const TagHeader tag = tagHeader(bytes.data());
        if (!knownType(tag.type)) {
            return; // damaged: what was found so far stands
        }
        if (tag.type == ScriptTag && !metadataRead && tag.dataSize <= MaxScriptBytes) {
            metadataRead = true;
            std::vector<std::uint8_t> data;
            if (file.read(position + static_cast<std::int64_t>(TagHeaderSize), tag.dataSize,
                          data)) {
                timeline.headerDuration = headerDuration(data);
            }
        }
        const TagFacts facts =
            factsOf(tag, bytes.data() + TagHeaderSize, bytes.size() - TagHeaderSize);
        const double shown = static_cast<double>(tag.timestamp + facts.compositionMs) / 1000.0;
        if (facts.sound && !timeline.firstSound) {
            timeline.firstSound = static_cast<double>(tag.timestamp) / 1000.0;
        }
        // Time stamps need not grow in file order: the earliest picture is the first one
        // shown, so the key picture never comes before it.
        if (facts.picture && (!timeline.firstPicture || shown < *timeline.firstPicture)) {
            timeline.firstPicture = shown;
        }
        if (facts.key) {
            timeline.firstKeyPicture = shown;
            return;
        }
        if (!timeline.firstPicture && tags >= SoundOnlyTagLimit) {
            return;
        }
        position += static_cast<std::int64_t>(TagHeaderSize + tag.dataSize + TagTrailerSize);
    }
}

// A whole tag starts at `p` in `bytes`: known type, stream id 0, and its repeated size.
bool wholeTagAt(const std::vector<std::uint8_t>& bytes, std::size_t p, std::uint32_t excess) {
    if (p + TagHeaderSize > bytes.size()) {
        return false;
    }
    const std::uint8_t* header = bytes.data() + p;
    if ((header[0] & 0xc0) != 0 || !knownType(header[0] & 0x1f) || be24(header + 8) != 0) {
        return false;
    }
    const std::size_t end = p + TagHeaderSize + be24(header + 1);
    return end + TagTrailerSize <= bytes.size() &&
           be32(bytes.data() + end) == be24(header + 1) + TagHeaderSize + excess;
}

std::size_t nextTag(const std::vector<std::uint8_t>& bytes, std::size_t p) {
    return p + TagHeaderSize + be24(bytes.data() + p + 1) + TagTrailerSize;
}

// A place where the chain of tags can be picked up: a whole tag followed by another one or by
// the end of the window.
bool syncAt(const std::vector<std::uint8_t>& bytes, std::size_t p, std::uint32_t excess) {
    if (!wholeTagAt(bytes, p, excess)) {
        return false;
    }
    const std::size_t next = nextTag(bytes, p);
    return next == bytes.size() || wholeTagAt(bytes, next, excess);
}

struct TailTracker {
    std::optional<StreamTail> tail;
    std::int64_t previous = -1; // last time stamp in file order (decoding time)

    void add(std::int64_t stamp, std::int64_t presentation) {
        if (!tail) {
            tail = StreamTail{};
            tail->last = static_cast<double>(presentation) / 1000.0;
        }
        tail->last = std::max(tail->last, static_cast<double>(presentation) / 1000.0);
        if (previous >= 0 && stamp > previous &&
            static_cast<double>(stamp - previous) / 1000.0 <= MaxStep) {
            tail->step = static_cast<double>(stamp - previous) / 1000.0;
        }
        previous = stamp;
    }
};

// Walks the whole tags of a window at the end of the file; a broken chain is picked up again
// at the next place where whole tags follow each other, and a tag cut short by the end of the
// file is left out.
void scanTail(const std::vector<std::uint8_t>& bytes, std::uint32_t excess, TailTracker& video,
              TailTracker& audio) {
    std::size_t p = 0;
    bool inChain = false;
    while (p + TagHeaderSize <= bytes.size()) {
        if (!(inChain ? wholeTagAt(bytes, p, excess) : syncAt(bytes, p, excess))) {
            inChain = false;
            ++p;
            continue;
        }
        inChain = true;
        const TagHeader tag = tagHeader(bytes.data() + p);
        const std::size_t available = std::min<std::size_t>(tag.dataSize, FactBytes);
        const TagFacts facts = factsOf(tag, bytes.data() + p + TagHeaderSize, available);
        if (facts.picture) {
            video.add(tag.timestamp, tag.timestamp + facts.compositionMs);
        } else if (facts.sound) {
            audio.add(tag.timestamp, tag.timestamp);
        }
        p = nextTag(bytes, p);
    }
}

// Where the first tag of an FLV file starts; nothing for other files.
std::optional<std::int64_t> firstTagOf(const flv::PositionalFile& file) {
    std::vector<std::uint8_t> header;
    constexpr std::size_t FileHeaderSize = 9;
    if (file.size() < 0 || !file.read(0, FileHeaderSize, header) ||
        header.size() < FileHeaderSize || std::memcmp(header.data(), "FLV", 3) != 0) {
        return std::nullopt;
    }
    const std::int64_t firstTag = std::int64_t{be32(header.data() + 5)} + TagTrailerSize;
    if (firstTag < static_cast<std::int64_t>(FileHeaderSize + TagTrailerSize) ||
        firstTag >= file.size()) {
        return std::nullopt;
    }
    return firstTag;
}

// Back-pointers are compared over this many tags; a file this short is read as it is.
constexpr int ExcessTags = 8;
// Larger excesses are damage, not a writer's habit.
constexpr std::uint32_t MaxExcess = 16;

std::uint32_t backPointerExcess(const flv::PositionalFile& file, std::int64_t firstTag) {
    std::vector<std::uint8_t> bytes;
    std::int64_t position = firstTag;
    std::optional<std::uint32_t> excess;
    for (int tags = 0; tags < ExcessTags; ++tags) {
        if (!file.read(position, TagHeaderSize, bytes) || bytes.size() < TagHeaderSize) {
            return 0;
        }
        const TagHeader tag = tagHeader(bytes.data());
        if (!knownType(tag.type)) {
            return 0;
        }
        const std::int64_t trailer = position + static_cast<std::int64_t>(TagHeaderSize) +
                                     static_cast<std::int64_t>(tag.dataSize);
        if (!file.read(trailer, TagTrailerSize, bytes) || bytes.size() < TagTrailerSize) {
            return 0;
        }
        const std::uint32_t expected = tag.dataSize + TagHeaderSize;
        const std::uint32_t stored = be32(bytes.data());
        if (stored <= expected || stored - expected > MaxExcess ||
            (excess && *excess != stored - expected)) {
            return 0;
        }
        excess = stored - expected;
        position = trailer + static_cast<std::int64_t>(TagTrailerSize);
    }
    return excess.value_or(0);
}

} // namespace

std::uint32_t readFlvBackPointerExcess(const std::string& path) {
    const flv::PositionalFile file(path);
    const std::optional<std::int64_t> firstTag = firstTagOf(file);
    return firstTag ? backPointerExcess(file, *firstTag) : 0;
}

std::optional<FlvTimeline> readFlvTimeline(const std::string& path) {
    const flv::PositionalFile file(path);
    const std::optional<std::int64_t> first = firstTagOf(file);
    if (!first) {
        return std::nullopt;
    }
    const std::int64_t firstTag = *first;

    FlvTimeline timeline;
    timeline.backPointerExcess = backPointerExcess(file, firstTag);
    readHead(file, firstTag, timeline);

    TailTracker video;
    TailTracker audio;
    for (std::int64_t window = FirstTailWindow; !video.tail && !audio.tail; window *= 2) {
        const std::int64_t start = std::max(firstTag, file.size() - window);
        std::vector<std::uint8_t> bytes;
        if (!file.read(start, static_cast<std::size_t>(file.size() - start), bytes)) {
            break;
        }
        scanTail(bytes, timeline.backPointerExcess, video, audio);
        if (start == firstTag || window >= LastTailWindow) {
            break;
        }
    }
    timeline.video = video.tail;
    timeline.audio = audio.tail;
    return timeline;
}

} // namespace media
