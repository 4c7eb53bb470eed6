#pragma once

// Choosing and opening the encoders: the classic codec names, the formats each encoder is fed,
// and the settings that make the streams play on the iPod players.

#include "av_ptr.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quodec {

// The encoder a classic name means ("libfaac" is the AAC-LC encoder, "xvid" an MPEG-4 Simple
// Profile stream ...); an empty name means the output format's own default, and nullptr
// without an error then means the format carries no stream of that type.
const AVCodec* findEncoder(AVMediaType type, const std::string& name, const AVOutputFormat* format,
                           const std::string& outputPath, std::string& error);

AVPixelFormat choosePixelFormat(const AVCodec* codec);
AVSampleFormat chooseSampleFormat(const AVCodec* codec, AVSampleFormat preferred);
// What the audio encoder will be opened with, to find a sample rate it takes.
struct SampleRateTrial {
    int wanted = 0;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    int channels = 2;
    std::optional<std::int64_t> bitRate;
};
// The wanted rate, or the nearest one the encoder supports.
int chooseSampleRate(const AVCodec* codec, const SampleRateTrial& trial);
int chooseChannelCount(const AVCodec* codec, int wanted);

struct EncoderSettings {
    std::optional<std::int64_t> bitRate;
    std::optional<double> qscale; // used only without a bit rate
    std::optional<int> threads;   // unset: automatic
    std::int64_t maxBitRate = 0;  // what the targeted players accept; 0: no limit of theirs
    bool globalHeader = false;
    std::optional<double> crf; // constant quality of x264 and x265, used only without a bit rate
    // The iPod flavour: H.264 Baseline. Other MP4 files are for today's players: High profile
    // at level 4.1.
    bool ipodForm = true;
};

// Opens a video encoder for the frames the sink delivers.
av::CodecContextPtr openVideoEncoder(const AVCodec* codec, AVFilterContext* sink,
                                     const EncoderSettings& settings, std::string& error);

// Whether the codec is FFmpeg's own AAC encoder, which Quodec runs with its fast search (fed
// 16-bit sound; see AudioChain).
bool usesFastAacSearch(const AVCodec* codec);

// Opens an audio encoder for the sink, and makes the sink deliver frames of the encoder's size.
av::CodecContextPtr openAudioEncoder(const AVCodec* codec, AVFilterContext* sink,
                                     const EncoderSettings& settings, std::string& error);

// "mpeg4 (Simple Profile, level 4), yuv420p, 320x240, 25 fps, 1200 kb/s" and the like.
std::string describeEncoder(const AVCodecContext* encoder);

} // namespace quodec
