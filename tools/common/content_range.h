#pragma once

// The real start and length of an opened input, whatever its header says. Both tools count
// time from the same start, so the second the player shows is the second the transcoder cuts.

#include <cstdint>
#include <optional>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

struct ContentRange {
    std::int64_t start = 0;    // AV_TIME_BASE units, in the streams' time
    std::int64_t duration = 0; // AV_TIME_BASE units; AV_NOPTS_VALUE when nothing tells it
    std::string note;          // says that the header's duration is missing or wrong
    // When the file starts with pictures that need a key frame it does not hold: the first
    // picture that can be decoded (AV_TIME_BASE units); the pictures before it are not shown.
    std::int64_t firstKeyPicture = AV_NOPTS_VALUE;
};

// For an FLV input, reads where its content starts and ends. `start` is where the caller
// counts time from; it moves to the first picture that can be decoded when the file begins
// with pictures that cannot. The length runs from there to the end of the last packet.
// Nothing for other containers, or when the file's tags cannot be read.
std::optional<ContentRange> findContentRange(AVFormatContext* context, const std::string& path,
                                             int videoIndex, std::int64_t start);

// Options for opening `path`: an FLV file whose every back-pointer is off (early media-server
// recordings) is read by its tags alone, as the timeline reads it. Returns true when the file
// needs that.
bool addFlvReadingOptions(const std::string& path, AVDictionary** options);

// Writes the range's length into the context's `duration`, with the bit rate that follows.
void applyContentLength(AVFormatContext* context, const ContentRange& range);

// The range found from the context's own start, written into its `start_time` and
// `duration`; returns it (with no first key picture when none was found).
ContentRange settleContentRange(AVFormatContext* context, const std::string& path, int videoIndex);

} // namespace media
