#pragma once

// Whether a stream can go into the output as it is, packet for packet, instead of being
// decoded and encoded again: it must already be everything the job asks of an encoded one.
// Each stream is decided alone; the answer carries the phrase the tool prints for it
// ("copied", or "encoded: <reason>"). Pure rules over plain facts, tested without files.

#include "codec_headers.h"
#include "option_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quodec {

struct CopyVerdict {
    bool copy = false;
    std::string phrase; // "copied" or "encoded: <one plain reason>"
};

// What the source's picture stream is, from its header and a walk over its tags.
struct PictureFacts {
    std::string codecName; // e.g. "H.264", "Sorenson", "VP6"
    bool h264 = false;
    std::optional<H264Sequence> sequence; // read from the stream's codec set-up
    FrameSize size;                       // as decoded
    std::optional<Rational> frameRate;    // the stream's average rate, when known
    int setups = 1;                       // different codec set-ups in the file
    bool forward = true;                  // decoding times only go forward
    bool startsOnKey = true;              // the first picture decodes on its own
    bool startOnKey = true;               // the range's start falls on a key picture (or none)
    std::int64_t bitRate = 0;             // average, bits per second; 0 unknown
};

// What the job asks of the picture.
struct PictureJob {
    bool h264 = false;          // the output's picture codec is H.264
    int maxProfile = 66;        // 66 Baseline, 77 Main, 100 High
    int maxLevel = 30;          // level_idc
    int maxReferenceFrames = 1; // 0: no limit of its own
    FrameSize maxSize{640, 480};
    std::optional<FrameSize> size;     // -s
    bool reshaped = false;             // crop, bars or a display aspect asked
    std::optional<Rational> frameRate; // -r
    double maxFrameRate = 30.0;        // the device's; 0 none
    std::int64_t maxBitRate = 0;       // the asked rate within the device's; 0 none
};

CopyVerdict decidePictureCopy(const PictureFacts& source, const PictureJob& job);

struct SoundFacts {
    std::string codecName; // "AAC", "MP3", "Nellymoser", "Speex", "PCM", "ADPCM" ...
    bool aac = false;
    std::optional<AacConfig> config;
    int sampleRate = 0; // as decoded (twice the configuration's with hidden SBR)
    int channels = 0;   // as decoded
    int setups = 1;
    bool forward = true;
    std::int64_t bitRate = 0;
};

struct SoundJob {
    bool aac = false;
    std::optional<int> sampleRate; // -ar
    std::optional<int> channels;   // -ac; without it the source's, at most 2
    std::int64_t maxBitRate = 0;   // -ab within the device's; 0 none
    int volumePercent = 100;
};

CopyVerdict decideSoundCopy(const SoundFacts& source, const SoundJob& job);

// The H.264 profile's name for a phrase: "Baseline", "Main", "High", "High 10" ...
std::string h264ProfileName(int profile);

// The "Streams:" line: each stream present, picture first.
std::string streamsLine(const std::optional<CopyVerdict>& picture,
                        const std::optional<CopyVerdict>& sound);

} // namespace quodec
