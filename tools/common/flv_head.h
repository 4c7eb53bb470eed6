#pragma once

// The head of an FLV file, read from its first tags: which streams it announces and holds, in
// which order they first appear, and the headers of the first pictures (FLV1 picture headers:
// size and kind) and of the first sound frames (MP3 frame headers: rate and channels). Enough
// to describe a plain file without opening a decoder; a caller that finds anything unusual in
// it leaves the file to the libraries. Needs no media library.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace media {

struct FlvPictureHead {
    std::int64_t milliseconds = 0;
    bool key = false;
    int width = 0; // 0 when the codec is not FLV1 or its header cannot be read
    int height = 0;
};

struct FlvSoundHead {
    std::int64_t milliseconds = 0;
    int sampleRate = 0; // 0 when the format is not MP3 or its frame header cannot be read
    int channels = 0;
};

struct FlvHead {
    bool announcesVideo = false; // the file header's flags
    bool announcesAudio = false;
    int videoCodec = -1;       // codec id of the first picture tag, -1 when none was read
    int audioFormat = -1;      // sound format of the first sound tag, -1 when none was read
    bool videoFirst = false;   // a picture tag comes before any sound tag
    bool codecChanges = false; // a later tag of the head names another codec or format
    bool unusual = false;      // an encrypted tag, a command frame, an empty tag
    std::vector<FlvPictureHead> pictures; // the first ones, at most HeadPackets
    std::vector<FlvSoundHead> sounds;     // the first ones, at most HeadPackets
    bool reachedEnd = false;              // the bytes ended before HeadPackets of each were read

    // Enough pictures for an uneven step to show: the frame rate is taken from the step.
    static constexpr std::size_t HeadPackets = 32;
};

// Reads the head from the first bytes of a file. Nothing when they are not an FLV file.
std::optional<FlvHead> readFlvHead(const std::uint8_t* bytes, std::size_t size);

// Reads the head of the FLV file at `path` from its first HeadBytes at most.
std::optional<FlvHead> readFlvHeadFile(const std::string& path);
constexpr std::size_t HeadBytes = 256 << 10;

} // namespace media
