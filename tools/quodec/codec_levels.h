#pragma once

// The profile levels written into the video streams. A level promises a decoder limits on
// frame size, macroblock rate and bit rate; the players check them, so the level written must
// be one the stream really keeps.

#include <cstdint>

namespace quodec {

// What the iPod players accept, whichever picture codec: bits per second of the picture and of
// the AAC sound.
inline constexpr std::int64_t IpodPictureMaxBitRate = 2500000;
inline constexpr std::int64_t IpodSoundMaxBitRate = 160000;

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

// Rate-control buffer tied to the bit rate: one second's worth, within the level's buffer. A
// longer one lets a clip of a few seconds run well above the rate.
std::int64_t h264BufferBits(std::int64_t bitRate, const H264Level& level);

// The rate-control buffer (VBV) of an MPEG-4 Simple Profile level, in bits.
std::int64_t mpeg4SimpleBufferBits(int level);

// What the encoder's rate control is given for a stream asked to keep `bitRate`.
struct RateControl {
    std::int64_t bitRate = 0;       // the average aimed at
    std::int64_t maxRate = 0;       // the peak the buffer drains at
    std::int64_t bufferBits = 0;    // the buffer that bounds how far above the peak a frame goes
    std::int64_t toleranceBits = 0; // how far the running total may drift from the aim
    std::int64_t initialBits = 0;   // buffer fullness at the start: what the first frames may use
};

// MPEG-4 Simple Profile: the asked rate, no more than `playerLimit` (0: none) nor the
// level's, aimed slightly below so that the measured average stays at or under it; the peak
// bounded by the same rate through the level's buffer.
RateControl mpeg4RateControl(std::int64_t bitRate, std::int64_t playerLimit, int level);

} // namespace quodec
