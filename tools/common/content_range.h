#pragma once

// The real start and length of an opened input, whatever its header says. Both tools count
// time from the same start, so the second the player shows is the second the transcoder cuts.

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// For an FLV input, reads where its content starts and ends and writes that into `context`
// (`start_time`, `duration`): the start is the first picture that can be decoded when the file
// begins with pictures that cannot, the length runs to the end of its last packet. Returns a
// note line when the header's duration is missing or wrong, else an empty text. Other
// containers are left as they are.
std::string settleContentRange(AVFormatContext* context, const std::string& path, int videoIndex);

} // namespace media
