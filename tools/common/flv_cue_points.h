#pragma once

// The cue points of an FLV file: "onCuePoint" script tags (AMF0: the name, then an object or
// an ECMA array with "name", "time" in seconds, "type" and "parameters"), which FLV writers
// put between the sound and picture tags at their times. FFmpeg's demuxer passes them over.
// Reads any bytes without a fault; needs no media library.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace media {

struct FlvCuePoint {
    std::string name; // as written (not cleaned); may be empty
    double seconds = 0.0;
};

// More than this many cue points are not read: no one steps through more chapters.
constexpr std::size_t MaxFlvCuePoints = 1000;

// The cue point of one script tag's data, stamped `tagSeconds`; false when the data is no
// cue point. The "time" of the cue point wins over the tag's stamp when it is a number of
// seconds that is not negative.
bool parseFlvCuePoint(const std::uint8_t* data, std::size_t size, double tagSeconds,
                      FlvCuePoint& cue);

// The cue points of the FLV file at `path`, in the order of the file, up to about
// `untilSeconds` (the walk stops at a tag well past it); none for a file that
// is no FLV or cannot be read.
std::vector<FlvCuePoint>
readFlvCuePoints(const std::string& path,
                 double untilSeconds = std::numeric_limits<double>::infinity());

} // namespace media
