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
    std::optional<double> headerDuration;  // "duration" of onMetaData, when the header has one
    std::optional<double> firstPicture;    // earliest picture up to the first key one, key or not
    std::optional<double> firstKeyPicture; // time of the first picture that can be decoded
    std::optional<StreamTail> video;       // presentation times of the pictures
    std::optional<StreamTail> audio;
};

// Reads the timeline of the FLV file at `path`; nothing when it is not an FLV file or cannot
// be read.
std::optional<FlvTimeline> readFlvTimeline(const std::string& path);

} // namespace media
