#include "codec_levels.h"

#include <algorithm>
#include <iterator>

namespace quodec {

namespace {

struct LevelLimits {
    int level;
    std::int64_t frameMacroblocks;
    std::int64_t macroblocksPerSecond;
    std::int64_t bitRate;
    std::int64_t bufferBits;
};

std::int64_t macroblocks(int side) {
    return (side + 15) / 16;
}

bool fits(const VideoShape& shape, const LevelLimits& limits) {
    const std::int64_t frame = macroblocks(shape.width) * macroblocks(shape.height);
    const double rate = static_cast<double>(frame) * shape.framesPerSecond;
    return frame <= limits.frameMacroblocks &&
           rate <= static_cast<double>(limits.macroblocksPerSecond) + 0.5 &&
           shape.bitRate <= limits.bitRate;
}

// Simple Profile levels 1, 2, 3, 4a, 5, 6 (level 0 is a narrower form of level 1); buffers in
// units of 16384 bits.
constexpr LevelLimits mpeg4Levels[] = {
    {1, 99, 1485, 64000, 10 * 16384},       {2, 396, 5940, 128000, 40 * 16384},
    {3, 396, 11880, 384000, 40 * 16384},    {4, 1200, 36000, 4000000, 80 * 16384},
    {5, 1620, 40500, 8000000, 112 * 16384}, {6, 3600, 108000, 12000000, 248 * 16384},
};

// The encoder's rate control, held by the tolerance below, lands within a few tenths of a per
// cent of its aim; a per cent lower keeps the measured rate under the asked one, and every bit
// left unspent is picture lost (four per cent more bits gave a quarter of a decibel).
constexpr double Mpeg4RateMargin = 0.99;

} // namespace

int mpeg4SimpleLevel(const VideoShape& shape) {
    // Simple Profile levels 1, 2, 3, 4a, 5, 6 (level 0 is a narrower form of level 1).
    for (const LevelLimits& limits : mpeg4Levels) {
        if (fits(shape, limits)) {
            return limits.level;
        }
    }
    return 6;
}

H264Level h264BaselineLevel(const VideoShape& shape) {
    // The iPod players know 1.3 and 3.0; the larger levels only keep big pictures truthful.
    static const LevelLimits levels[] = {
        {13, 396, 11880, 768000, 2000000},         {30, 1620, 40500, 10000000, 10000000},
        {31, 3600, 108000, 14000000, 14000000},    {32, 5120, 216000, 20000000, 20000000},
        {40, 8192, 245760, 20000000, 25000000},    {41, 8192, 245760, 50000000, 62500000},
        {42, 8704, 522240, 50000000, 62500000},    {50, 22080, 589824, 135000000, 135000000},
        {51, 36864, 983040, 240000000, 240000000},
    };
    const LevelLimits* chosen = &levels[std::size(levels) - 1];
    for (const LevelLimits& limits : levels) {
        if (fits(shape, limits)) {
            chosen = &limits;
            break;
        }
    }
    return H264Level{chosen->level, chosen->bitRate, chosen->bufferBits};
}

std::int64_t h264BufferBits(std::int64_t bitRate, const H264Level& level) {
    return std::min(bitRate, level.maxBufferBits);
}

std::int64_t mpeg4SimpleBufferBits(int level) {
    for (const LevelLimits& limits : mpeg4Levels) {
        if (limits.level == level) {
            return limits.bufferBits;
        }
    }
    return mpeg4Levels[std::size(mpeg4Levels) - 1].bufferBits;
}

RateControl mpeg4RateControl(std::int64_t bitRate, std::int64_t playerLimit, int level) {
    std::int64_t peak = bitRate;
    if (playerLimit > 0) {
        peak = std::min(peak, playerLimit);
    }
    for (const LevelLimits& limits : mpeg4Levels) {
        if (limits.level == level) {
            peak = std::min(peak, limits.bitRate);
        }
    }
    RateControl control;
    control.maxRate = peak;
    control.bitRate = static_cast<std::int64_t>(static_cast<double>(peak) * Mpeg4RateMargin);
    control.bufferBits = mpeg4SimpleBufferBits(level);
    // The library's default lets the total run megabits ahead, more than a short clip holds.
    control.toleranceBits = control.bitRate / 4;
    // A short clip's first key frames would otherwise take seconds' worth of bits at once.
    control.initialBits = control.bufferBits / 4;
    return control;
}

} // namespace quodec
