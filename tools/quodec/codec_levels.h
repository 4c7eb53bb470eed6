#pragma once

// The profile levels written into the video streams. A level promises a decoder limits on
// frame size, macroblock rate and bit rate; the players check them, so the level written must
// be one the stream really keeps.

#include <cstdint>

namespace quodec {

struct VideoShape {
    int width = 0;
    int height = 0;
    double framesPerSecond = 0.0;
    std::int64_t bitRate = 0; // bits per second; 0 when the encoder decides
};

// MPEG-4 Part 2 Simple Profile level (1, 2, 3, 4 for 4a, 5 or 6): the lowest that holds the
// stream, 6 when none does.
int mpeg4SimpleLevel(const VideoShape& shape);

struct H264Level {
    int idc = 0;                 // 13 for level 1.3, 30 for 3.0 ...
    std::int64_t maxBitRate = 0; // bits per second (Baseline)
    std::int64_t maxBufferBits = 0;
};

// H.264 Baseline level: 1.3 for streams within its limits (QVGA-class pictures such as
// 320x240, up to 768 kbit/s), otherwise 3.0, or the lowest higher level for larger streams.
H264Level h264BaselineLevel(const VideoShape& shape);

// Rate-control buffer tied to the bit rate: two seconds' worth, within the level's buffer.
std::int64_t h264BufferBits(std::int64_t bitRate, const H264Level& level);

} // namespace quodec
