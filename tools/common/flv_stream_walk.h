#pragma once

// What a stream copy must know of an FLV file that its codec headers do not tell: how many
// different codec set-ups each stream carries (a recording of a live stream that changed its
// picture size mid-way holds two), whether the time stamps only go forward, how many bytes each
// stream spends, and where the key pictures lie. Every tag is visited, but only its header and
// first bytes are read (a set-up tag whole, within a limit), so a file of hours is walked in a
// fraction of a second. Needs no media library.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace media {

struct FlvStreamFacts {
    int codec = -1;           // codec id of the tags' first byte (video: low nibble; sound: high)
    int setups = 0;           // different codec set-ups (AVC/HEVC/AAC packet type 0) in the file
    bool forward = true;      // decoding time stamps strictly increase in file order
    std::int64_t packets = 0; // coded packets (set-ups and commands left out)
    std::int64_t bytes = 0;   // their payload
    std::int64_t firstMs = 0; // decoding time stamp of the first and the last packet
    std::int64_t lastMs = 0;
    std::optional<std::vector<std::uint8_t>> firstSetup; // the first set-up's codec data
};

struct FlvStreamWalk {
    FlvStreamFacts video;
    FlvStreamFacts audio;
    // Presentation times (milliseconds) of the key pictures in file order; at most
    // MaxKeyPictures of them, and `keysCut` says that more were left out.
    std::vector<std::int64_t> keyPictures;
    bool keysCut = false;
    bool firstPictureKey = false; // the first coded picture decodes on its own
    // False when the chain of tags broke before the end of the file (a tag of an unknown type,
    // or a size that leads nowhere); a last tag cut off by the end of the file does not count.
    bool whole = true;
};

inline constexpr std::size_t MaxKeyPictures = 1 << 20;

// Walks the FLV file at `path`; nothing when it is not an FLV file or cannot be read.
std::optional<FlvStreamWalk> walkFlvStreams(const std::string& path);

// The average rate of a stream's coded packets over its time stamps, in bits per second; 0
// when it has fewer than two packets.
std::int64_t averageBitRate(const FlvStreamFacts& stream);

} // namespace media
