/*
 * Turns the options and the opened input into the Pipelines that the worker threads run. For an
 * encoded stream the order is fixed: the encoder is chosen, its formats shape the filter chain,
 * the encoder is opened from the chain's sink, and the stream is added to the output last. A
 * copied stream gets no chain or encoder, just a time shift and limits in its own ticks. All range
 * limits lie on the input's clock, counted from rangeStart. A null result ends the run when
 * `error` is set; with `error` empty the job goes on without that stream. The output is opened
 * after these calls, as they add its streams.
 */
#include "stream_setup.h"

#include "codec_levels.h"
#include "console.h"
#include "encoder.h"
#include "filter_text.h"
#include "picture_plan.h"

#include <algorithm>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace quodec {

namespace {

// The iPod players show at most this many frames per second.
constexpr int IpodMaxFrameRate = 30;

// Input time at which output time 0 lies.
double rangeStart(const Options& options, const InputFile& input) {
    // The input's clock need not begin at 0: with a first time of 1.4 s and a start option of 10
    // s, output time 0 lies at 11.4 s.
    return input.startSeconds() + options.startSeconds.value_or(0.0);
}

// Converts seconds to ticks of the stream, by way of whole microseconds: 2.5 s in a 1/90000 base
// is 225000. It serves for starts and for lengths such as copySlack as well as for ends.
std::int64_t rangeEndPts(double endSeconds, const AVStream* stream) {
    return av_rescale_q(static_cast<std::int64_t>(endSeconds * AV_TIME_BASE), AV_TIME_BASE_Q,
                        stream->time_base);
}

// A frame time this far past the end of the previous frame waits for the next frame's
// verdict; an audio time this far (beyond two frames) before it is moved; sound stamps this
// far from the sound laid end to end on average bring the sound back to them, which keeps it
// within 40 ms of them.
constexpr std::int64_t AheadLimitMicroseconds = 100000;
constexpr std::int64_t AudioBackLimitMicroseconds = 10000;
constexpr std::int64_t AudioDriftLimitMicroseconds = 20000;

// The limits are converted to ticks of `timeBase`, so it must be the base in which frames are
// later handed to the FrameTimes, that is placeTimeBase. At 1/48000 they become 4800, 480 and 960
// ticks. Pictures get a drift limit of 0.
std::unique_ptr<FrameTimes> frameTimes(AVRational timeBase, bool video) {
    const auto inBase = [timeBase](std::int64_t microseconds) {
        return av_rescale_q(microseconds, AV_TIME_BASE_Q, timeBase);
    };
    return std::make_unique<FrameTimes>(inBase(AheadLimitMicroseconds),
                                        inBase(AudioBackLimitMicroseconds), video,
                                        video ? 0 : inBase(AudioDriftLimitMicroseconds));
}

// Both terms are tested before av_q2d divides. Unknown rates (0/1) and rates above 240, which can
// be a tick rate rather than a picture rate, make the caller try the next source.
bool sane(AVRational rate) {
    return rate.num > 0 && rate.den > 0 && av_q2d(rate) <= 240.0;
}

} // namespace

// The first usable rate wins: the option, the decoder's rate, the stream's average, then 25. The
// option is taken without the test for sanity. Without it the input must have a video stream,
// since the decoder is read.
AVRational outputFrameRate(const Options& options, const InputFile& input,
                           const OutputFile& output) {
    AVRational rate{25, 1};
    if (options.frameRate) {
        rate = AVRational{options.frameRate->num, options.frameRate->den};
    } else if (sane(input.videoDecoder()->framerate)) {
        rate = input.videoDecoder()->framerate;
    } else if (sane(input.stream(input.videoIndex())->avg_frame_rate)) {
        rate = input.stream(input.videoIndex())->avg_frame_rate;
    }
    // The note appears when the user's own -r is changed; a source rate is lowered silently. It
    // must come before the assignment below, because it prints the rate as it was asked for.
    if (output.isIpod()) {
        const Rational limited = limitFrameRate({rate.num, rate.den}, IpodMaxFrameRate);
        if (options.frameRate && !(limited == *options.frameRate)) {
            console::info("note: the iPod format shows at most 30 frames per second; -r " +
                          std::to_string(av_q2d(rate)) + " is lowered");
        }
        rate = AVRational{limited.num, limited.den};
    }
    // Encoders of MPEG-4 Part 2 keep the time base in 16 bits.
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    return rate;
}

std::unique_ptr<Pipeline> setUpVideo(const Options& options, const InputFile& input,
                                     OutputFile& output, std::string& error) {
    // `error` stays empty here, which lets prepare() go on with the sound alone.
    if (input.videoIndex() < 0) {
        return nullptr;
    }
    const AVCodec* codec =
        findEncoder(AVMEDIA_TYPE_VIDEO, options.videoCodec, output.format(), output.path(), error);
    if (codec == nullptr) {
        return nullptr;
    }
    AVCodecContext* decoder = input.videoDecoder();
    if (decoder->width <= 0 || decoder->height <= 0 || decoder->pix_fmt == AV_PIX_FMT_NONE) {
        error = "Unable to read the picture size and format of the input video";
        return nullptr;
    }
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->type = AVMEDIA_TYPE_VIDEO;
    pipeline->inputIndex = input.videoIndex();
    pipeline->inputStream = input.stream(input.videoIndex());
    pipeline->decoder = decoder;

    // The pixel format is settled before the geometry because its chroma layout decides whether
    // the frame needs even sides.
    const AVPixelFormat pixelFormat = choosePixelFormat(codec);
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(pixelFormat);
    PictureRequest request;
    request.source = FrameSize{decoder->width, decoder->height};
    request.crop = options.crop;
    request.size = options.frameSize;
    // An explicit size wins over the box. The box is applied to the cropped picture, since a crop
    // changes the proportions that have to fit.
    if (!options.frameSize && options.fitBox) {
        request.size = fitWithin(croppedSize(request.source, options.crop), *options.fitBox);
    }
    request.pad = options.pad;
    request.aspect = options.aspect;
    // Subsampled chroma in either direction asks for even sides: yuv420p has shifts 1 and 1,
    // yuv444p has 0 and 0 and may keep odd ones.
    request.evenFrame =
        pixels != nullptr && (pixels->log2_chroma_w > 0 || pixels->log2_chroma_h > 0);
    const auto picture = planPicture(request, error);
    if (!picture) {
        return nullptr;
    }

    const AVRational rate = outputFrameRate(options, input, output);
    VideoChain chain;
    chain.shiftSeconds = rangeStart(options, input);
    chain.frameRate = Rational{rate.num, rate.den};
    chain.picture = *picture;
    chain.pixelFormat = av_get_pix_fmt_name(pixelFormat);
    std::optional<double> duration = options.durationSeconds;
    // A still needs a range that is not empty, even with no duration or one of 0: at 25 frames per
    // second it becomes at least 0.02 s, half a frame. It also gives endPts a value, so that
    // reading stops soon after the picture.
    if (output.isImage()) {
        chain.maxFrames = 1;
        duration = std::max(duration.value_or(0.0), av_q2d(av_inv_q(rate)) / 2);
    } else if (duration) {
        chain.maxFrames = framesForDuration(*duration, chain.frameRate);
    }
    // The end is counted from the shifted start: 11.4 s plus a duration of 5 s gives 16.4 s on the
    // input's clock. pushFrame closes the chain at the first frame at or past it.
    if (duration) {
        pipeline->endPts = rangeEndPts(chain.shiftSeconds + *duration, pipeline->inputStream);
    }
    // placeFrame drops the frames whose middle lies before this time, then clears it at the first
    // one it keeps.
    if (input.firstKeyPicture() != AV_NOPTS_VALUE) {
        pipeline->firstShownPts =
            av_rescale_q(input.firstKeyPicture(), AV_TIME_BASE_Q, pipeline->inputStream->time_base);
    }

    // Describes the frames as the decoder gives them, except that frameRate is the output's rate.
    // The time base must be the stream's, because placeFrame converts each time back to it before
    // the push.
    VideoInput source;
    source.width = decoder->width;
    source.height = decoder->height;
    source.pixelFormat = decoder->pix_fmt;
    source.timeBase = pipeline->inputStream->time_base;
    source.sampleAspect = decoder->sample_aspect_ratio;
    source.frameRate = rate;
    pipeline->filters = FilterChain::video(source, videoChainText(chain), error);
    if (!pipeline->filters) {
        return nullptr;
    }
    // Built from the same description as the chain, so that frames which change size or format
    // midway are brought back to what the chain was opened for.
    pipeline->videoFitter = std::make_unique<VideoFrameFitter>(source);
    pipeline->placeTimeBase = pipeline->inputStream->time_base;
    pipeline->times = frameTimes(pipeline->placeTimeBase, true);

    EncoderSettings settings;
    settings.bitRate = options.videoBitRate;
    settings.qscale = options.qscale;
    settings.threads = options.threads;
    // Has to be known before the encoder opens, which is when it decides where its headers go.
    settings.globalHeader = output.needsGlobalHeader();
    settings.crf = options.crf;
    settings.ipodForm = output.isIpod();
    if (output.isIpod() && codec->id == AV_CODEC_ID_MPEG4) {
        settings.maxBitRate = IpodPictureMaxBitRate;
    }
    pipeline->encoder = openVideoEncoder(codec, pipeline->filters->sink(), settings, error);
    if (!pipeline->encoder) {
        return nullptr;
    }
    // Comes after the opening because level and buffer occupancy are read from the opened encoder.
    // encode() asks the guard before sending a frame and reports the bits of every packet it
    // receives.
    if (settings.maxBitRate > 0) {
        const AVCodecContext* encoder = pipeline->encoder.get();
        // Without rate control (a fixed quantiser) the guard allows what the encoder's rate
        // control would have.
        pipeline->rateGuard = std::make_unique<RateGuard>(
            settings.maxBitRate, encoder->rc_initial_buffer_occupancy > 0
                                     ? encoder->rc_initial_buffer_occupancy
                                     : mpeg4SimpleBufferBits(encoder->level) / 4);
    }
    // Added last, so that a setup failing earlier leaves no stream behind in the output.
    pipeline->outputIndex = output.addStream(pipeline->encoder.get(), error);
    if (pipeline->outputIndex < 0) {
        return nullptr;
    }
    return pipeline;
}

std::unique_ptr<Pipeline> setUpAudio(const Options& options, const InputFile& input,
                                     OutputFile& output, std::string& error) {
    if (input.audioIndex() < 0 || output.isImage()) {
        return nullptr;
    }
    const AVCodec* codec =
        findEncoder(AVMEDIA_TYPE_AUDIO, options.audioCodec, output.format(), output.path(), error);
    if (codec == nullptr) {
        return nullptr;
    }
    AVCodecContext* decoder = input.audioDecoder();
    if (decoder->sample_rate <= 0 || decoder->sample_fmt == AV_SAMPLE_FMT_NONE) {
        error = "Unable to read the sample rate and format of the input sound";
        return nullptr;
    }
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->type = AVMEDIA_TYPE_AUDIO;
    pipeline->inputIndex = input.audioIndex();
    pipeline->inputStream = input.stream(input.audioIndex());
    pipeline->decoder = decoder;

    // Without -ac the sound keeps its channels, but no more than stereo.
    const int channels = chooseChannelCount(
        codec, options.audioChannels.value_or(std::min(decoder->ch_layout.nb_channels, 2)));
    // The chain takes the layout as text: 1 channel gives "mono", 2 give "stereo". The layout can
    // be released once described; layoutName outlives the last use of `chain`.
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    char layoutName[64] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    av_channel_layout_uninit(&layout);

    AudioChain chain;
    chain.shiftSeconds = rangeStart(options, input);
    chain.durationSeconds = options.durationSeconds;
    chain.volume = options.volumePercent / 100.0;
    const AVSampleFormat sampleFormat = chooseSampleFormat(codec, decoder->sample_fmt);
    // Sample format and channel count are fixed first, because the rate is chosen for that
    // combination.
    SampleRateTrial trial;
    trial.wanted = options.audioSampleRate.value_or(decoder->sample_rate);
    trial.sampleFormat = sampleFormat;
    trial.channels = channels;
    trial.bitRate = options.audioBitRate;
    chain.sampleRate = chooseSampleRate(codec, trial);
    chain.sampleFormat = av_get_sample_fmt_name(sampleFormat);
    chain.channelLayout = layoutName;
    chain.sixteenBits = usesFastAacSearch(codec);
    if (chain.durationSeconds) {
        pipeline->endPts =
            rangeEndPts(chain.shiftSeconds + *chain.durationSeconds, pipeline->inputStream);
    }

    AudioInput source;
    source.sampleRate = decoder->sample_rate;
    source.sampleFormat = decoder->sample_fmt;
    source.channelLayout = decoder->ch_layout; // shallow: the decoder keeps owning it
    source.timeBase = pipeline->inputStream->time_base;
    pipeline->filters = FilterChain::audio(source, audioChainText(chain), error);
    if (!pipeline->filters) {
        return nullptr;
    }
    pipeline->audioFitter = std::make_unique<AudioFrameFitter>(source);
    if (decoder->sample_rate > 0) {
        // One tick per sample keeps lengths whole: 1024 samples at 44100 Hz are 1024 ticks here,
        // but 23.2 ms would round to 23 in a millisecond base and lose time with every frame.
        pipeline->placeTimeBase = AVRational{1, decoder->sample_rate};
    } else {
        pipeline->placeTimeBase = pipeline->inputStream->time_base;
    }
    pipeline->times = frameTimes(pipeline->placeTimeBase, false);

    EncoderSettings settings;
    settings.bitRate = options.audioBitRate;
    settings.threads = options.threads;
    settings.globalHeader = output.needsGlobalHeader();
    pipeline->encoder = openAudioEncoder(codec, pipeline->filters->sink(), settings, error);
    if (!pipeline->encoder) {
        return nullptr;
    }
    pipeline->outputIndex = output.addStream(pipeline->encoder.get(), error);
    if (pipeline->outputIndex < 0) {
        return nullptr;
    }
    return pipeline;
}

// Call it for a kind of stream the input holds, since the index is used as it stands. The fields
// set here are the ones copyPacket works from.
std::unique_ptr<Pipeline> setUpCopy(const Options& options, const InputFile& input,
                                    OutputFile& output, AVMediaType type, std::string& error) {
    const int index = type == AVMEDIA_TYPE_VIDEO ? input.videoIndex() : input.audioIndex();
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->type = type;
    pipeline->copied = true;
    pipeline->inputIndex = index;
    pipeline->inputStream = input.stream(index);
    const AVRational timeBase = pipeline->inputStream->time_base;
    // prepare() may already have moved the start option to a key picture, so copied and encoded
    // streams share one zero.
    const double start = rangeStart(options, input);
    pipeline->shiftPts = rangeEndPts(start, pipeline->inputStream);
    pipeline->copyFrom = pipeline->shiftPts;
    const AVCodecParameters* parameters = pipeline->inputStream->codecpar;
    // Stays 0 when a sound stream tells no sample rate; the slack is then 0 and the length 1 tick.
    double packetSeconds = 0.0;
    if (type == AVMEDIA_TYPE_VIDEO) {
        const AVRational rate = outputFrameRate(options, input, output);
        packetSeconds = av_q2d(av_inv_q(rate));
    } else if (parameters->sample_rate > 0) {
        // A frame size of 0 means unknown, and 1024 samples are assumed: about 21.3 ms at 48000
        // Hz.
        packetSeconds = (parameters->frame_size > 0 ? parameters->frame_size : 1024) /
                        static_cast<double>(parameters->sample_rate);
    }
    // Half a packet: the key picture found within a frame of the start lies exactly at it, and
    // a time rounded to the millisecond still counts.
    pipeline->copySlack = rangeEndPts(packetSeconds / 2, pipeline->inputStream);
    // Stands in for packets without a duration: 25 pictures per second in a 1/90000 base give 3600
    // ticks. At least 1, so that the reported end still moves past the packet's own time.
    pipeline->copyLength =
        std::max<std::int64_t>(1, av_rescale_q(static_cast<std::int64_t>(packetSeconds * 1e6),
                                               AVRational{1, 1000000}, timeBase));
    if (options.durationSeconds) {
        pipeline->endPts = rangeEndPts(start + *options.durationSeconds, pipeline->inputStream);
    }
    pipeline->outputIndex = output.addCopiedStream(pipeline->inputStream, error);
    if (pipeline->outputIndex < 0) {
        return nullptr;
    }
    return pipeline;
}

} // namespace quodec
