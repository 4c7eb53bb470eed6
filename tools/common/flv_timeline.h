#pragma once

// Where the content of an FLV file really begins and ends, read from its tags rather than from
// its header: recorders of live streams write a duration of 0, none at all, or one that is far
// too large, and a fragment cut out of a recording starts with pictures that cannot be decoded.
// Only the first tags up to the first key picture and the last megabytes are read, so a file of
// hours costs as little as a clip of seconds. Needs no media library.

#include <cstdint>
#include <optional>
#include <string>

namespace media {

// The last time stamp of one stream in the file and the step before it (the usual length of
// one of its packets); seconds.
struct StreamTail {
    double last = 0.0;
    double step = 0.0;
};

struct FlvTimeline {
    // What every back-pointer (the size repeated after a tag) holds beyond the tag's size:
    // 0, or 4 in early media-server recordings, which the tags themselves read right.
    std::uint32_t backPointerExcess = 0;
    std::optional<double> headerDuration;  // "duration" of onMetaData, when the header has one
    std::optional<double> firstPicture;    // earliest picture up to the first key one, key or not
    std::optional<double> firstKeyPicture; // time of the first picture that can be decoded
    std::optional<double> firstSound;      // time of the first sound packet, if before that
    std::optional<StreamTail> video;       // presentation times of the pictures
    std::optional<StreamTail> audio;
};

// The back-pointer excess of the FLV file at `path`, from its first tags: nonzero only when
// each of them is off by the same amount. 0 for other files.
std::uint32_t readFlvBackPointerExcess(const std::string& path);

// Reads the timeline of the FLV file at `path`; nothing when it is not an FLV file or cannot
// be read.
std::optional<FlvTimeline> readFlvTimeline(const std::string& path);

} // namespace media
