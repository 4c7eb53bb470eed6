/*
 * Gathers what the job asks and what the source holds for the picture and the sound, and lets the
 * copy rules give a verdict on each. An FLV input is first walked once, and both streams take
 * their set-up counts, time stamp order and bit rates from that walk. The encoder the job would
 * use decides whether a copy can stand in for its output at all. For a trimmed picture the plan
 * also carries the start moved to a key picture, kept only when the verdict is to copy.
 */
#include "copy_plan.h"

#include "codec_levels.h"
#include "encoder.h"
#include "flv_stream_walk.h"
#include "picture_plan.h"

#include <cmath>
#include <string>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace quodec {

namespace {

// The iPods' H.264: Baseline up to level 3.0 with one reference frame, 640x480, 30 frames per
// second, at the players' picture rate.
// Other MP4 files are for players of today: High profile up to level 4.1 and 1920x1080.
constexpr int TodayMaxLevel = 41;

std::string pictureCodecName(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_FLV1:
        return "Sorenson";
    case AV_CODEC_ID_VP6F:
    case AV_CODEC_ID_VP6A:
    case AV_CODEC_ID_VP6:
        return "VP6";
    case AV_CODEC_ID_HEVC:
        return "H.265";
    case AV_CODEC_ID_FLASHSV:
    case AV_CODEC_ID_FLASHSV2:
        return "Screen video";
    default:
        return avcodec_get_name(id);
    }
}

std::string soundCodecName(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_MP3:
        return "MP3";
    case AV_CODEC_ID_NELLYMOSER:
        return "Nellymoser";
    case AV_CODEC_ID_SPEEX:
        return "Speex";
    case AV_CODEC_ID_ADPCM_SWF:
        return "ADPCM";
    default: {
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
        // rfind with position 0 tests for a prefix, so pcm_s16le and its kin all read as PCM while
        // adpcm names do not match.
        if (descriptor != nullptr && std::string(descriptor->name).rfind("pcm_", 0) == 0) {
            return "PCM";
        }
        return avcodec_get_name(id);
    }
    }
}

// Matches the muxer's short name; with any other container the job counts as asking for another
// codec.
bool holdsCopies(const OutputFile& output) {
    const std::string name = output.format()->name;
    return name == "ipod" || name == "mp4" || name == "mov";
}

// An unset rate is 0/0 and fails before the division. The ceiling drops rates that are really a
// clock: 30000/1001 passes, 1000/1 from millisecond time stamps does not.
bool sane(AVRational rate) {
    return rate.num > 0 && rate.den > 0 && av_q2d(rate) <= 240.0;
}

std::optional<Rational> sourceFrameRate(const InputFile& input) {
    const AVStream* stream = input.stream(input.videoIndex());
    // The measured average is preferred, then the stream's base rate, then the decoder's. The list
    // is built before the first test, so the video decoder has to exist even when the average is
    // good.
    for (const AVRational rate :
         {stream->avg_frame_rate, stream->r_frame_rate, input.videoDecoder()->framerate}) {
        if (sane(rate)) {
            return Rational{rate.num, rate.den};
        }
    }
    return std::nullopt;
}

CopyVerdict planPicture(const Options& options, const InputFile& input, const OutputFile& output,
                        const std::optional<media::FlvStreamWalk>& walk, CopyPlan& plan) {
    std::string ignored;
    const AVCodec* codec = findEncoder(AVMEDIA_TYPE_VIDEO, options.videoCodec, output.format(),
                                       output.path(), ignored);
    const AVStream* stream = input.stream(input.videoIndex());
    const AVCodecParameters* parameters = stream->codecpar;

    PictureJob job;
    job.h264 = codec != nullptr && codec->id == AV_CODEC_ID_H264 && holdsCopies(output);
    // These replace the limits a PictureJob starts with, which stay in force for iPod output. A 0
    // for reference frames or frame rate switches that rule off.
    if (!output.isIpod()) {
        job.maxProfile = 100;
        job.maxLevel = TodayMaxLevel;
        job.maxReferenceFrames = 0; // the level bounds them
        job.maxSize = FrameSize{1920, 1080};
        job.maxFrameRate = 0.0;
    }
    job.size = options.frameSize;
    // An exact frame size wins over the box. The box is applied to the cropped source, since that
    // is the picture to be fitted, and it also narrows the largest size: 640x480 under a limit of
    // 1920x1080 leaves 640x480.
    if (!job.size && options.fitBox) {
        job.size =
            fitWithin(croppedSize(FrameSize{parameters->width, parameters->height}, options.crop),
                      *options.fitBox);
        job.maxSize = FrameSize{std::min(job.maxSize.width, options.fitBox->width),
                                std::min(job.maxSize.height, options.fitBox->height)};
    }
    job.reshaped = options.crop.any() || options.pad.any() || options.aspect.has_value();
    job.frameRate = options.frameRate;
    job.maxBitRate = options.videoBitRate.value_or(0);
    // For iPod output no asked rate, or one above the players' limit, becomes that limit: 4000000
    // turns into 2500000, while 1000000 stays. Elsewhere 0 stays and means no limit.
    if (output.isIpod() && (job.maxBitRate == 0 || job.maxBitRate > IpodPictureMaxBitRate)) {
        job.maxBitRate = IpodPictureMaxBitRate;
    }

    PictureFacts source;
    source.h264 = parameters->codec_id == AV_CODEC_ID_H264;
    source.codecName = pictureCodecName(parameters->codec_id);
    source.size = FrameSize{parameters->width, parameters->height};
    source.frameRate = sourceFrameRate(input);
    if (parameters->extradata != nullptr) {
        source.sequence = readAvcConfig(parameters->extradata,
                                        static_cast<std::size_t>(parameters->extradata_size));
    }
    const AVPixFmtDescriptor* pixels =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(parameters->format));
    // A pixel format deeper than 8 bits overrides the depth read from the header, so the copy
    // rules refuse such a picture whatever the header said.
    if (source.sequence && pixels != nullptr && pixels->comp[0].depth > 8) {
        source.sequence->bitDepth = pixels->comp[0].depth;
    }
    // Without a walk nothing is copied. When both sides are H.264 the missing walk is the reason
    // given; otherwise one of the first two rules in decidePictureCopy refuses and names the
    // codec, so the facts left unset below are never looked at.
    if (!walk) {
        return job.h264 && source.h264 ? CopyVerdict{false, "encoded: not from an FLV file"}
                                       : decidePictureCopy(source, job);
    }
    source.setups = std::max(1, walk->video.setups);
    // A walk that did not cover the whole file cannot vouch for the order of its time stamps, so
    // it counts as out of order.
    source.forward = walk->video.forward && walk->whole;
    source.startsOnKey = walk->firstPictureKey && input.firstKeyPicture() == AV_NOPTS_VALUE;
    source.bitRate = media::averageBitRate(walk->video);

    const double start = options.startSeconds.value_or(0.0);
    if (start > 0.0) {
        // The key picture nearest the asked start, within one frame of it.
        const double frame = source.frameRate ? 1.0 / source.frameRate->value() : 0.04;
        // Key times are in milliseconds on the file's own clock, so the input's start is added
        // here and taken off again for keyStart. At 25 frames per second, a start of 10 s in a
        // file that begins at 0 accepts keys from 9960 to 10040; a key at 9970 gives a keyStart of
        // 9.97. An unknown frame rate counts as 25.
        const double wantedMs = (input.startSeconds() + start) * 1000.0;
        source.startOnKey = false;
        for (const std::int64_t key : walk->keyPictures) {
            if (std::fabs(static_cast<double>(key) - wantedMs) <= frame * 1000.0) {
                source.startOnKey = true;
                plan.keyStart = static_cast<double>(key) / 1000.0 - input.startSeconds();
                break;
            }
        }
    }
    CopyVerdict verdict = decidePictureCopy(source, job);
    // An encoded picture can start at the exact time asked, so the moved start must not outlive a
    // refusal.
    if (!verdict.copy) {
        plan.keyStart.reset();
    }
    return verdict;
}

CopyVerdict planSound(const Options& options, const InputFile& input, const OutputFile& output,
                      const std::optional<media::FlvStreamWalk>& walk) {
    std::string ignored;
    const AVCodec* codec = findEncoder(AVMEDIA_TYPE_AUDIO, options.audioCodec, output.format(),
                                       output.path(), ignored);
    const AVCodecParameters* parameters = input.stream(input.audioIndex())->codecpar;

    SoundJob job;
    job.aac = codec != nullptr && codec->id == AV_CODEC_ID_AAC && holdsCopies(output);
    job.sampleRate = options.audioSampleRate;
    job.channels = options.audioChannels;
    job.volumePercent = options.volumePercent;
    job.maxBitRate = options.audioBitRate.value_or(0);
    if (output.isIpod() && (job.maxBitRate == 0 || job.maxBitRate > IpodSoundMaxBitRate)) {
        job.maxBitRate = IpodSoundMaxBitRate;
    }

    SoundFacts source;
    source.aac = parameters->codec_id == AV_CODEC_ID_AAC;
    source.codecName = soundCodecName(parameters->codec_id);
    // Rate and channels come from the decoder, not the header: decideSoundCopy compares this rate
    // with the header's to find hidden SBR.
    source.sampleRate = input.audioDecoder()->sample_rate;
    source.channels = input.audioDecoder()->ch_layout.nb_channels;
    if (parameters->extradata != nullptr) {
        source.config = readAacConfig(parameters->extradata,
                                      static_cast<std::size_t>(parameters->extradata_size));
    }
    // As for the picture, no walk means no copy; the rules are called only to name the codec that
    // stands in the way.
    if (!walk) {
        return job.aac && source.aac ? CopyVerdict{false, "encoded: not from an FLV file"}
                                     : decideSoundCopy(source, job);
    }
    source.setups = std::max(1, walk->audio.setups);
    source.forward = walk->audio.forward && walk->whole;
    source.bitRate = media::averageBitRate(walk->audio);
    return decideSoundCopy(source, job);
}

} // namespace

CopyPlan planCopy(const Options& options, const InputFile& input, const OutputFile& output) {
    CopyPlan plan;
    // The walk reads the input by its path, apart from the demuxer already open, and is shared by
    // both streams. A stream that is absent, or an image output, leaves its verdict empty.
    const std::optional<media::FlvStreamWalk> walk =
        std::string(input.context()->iformat->name) == "flv" ? media::walkFlvStreams(options.input)
                                                             : std::nullopt;
    if (input.videoIndex() >= 0 && !output.isImage()) {
        plan.picture = planPicture(options, input, output, walk, plan);
    }
    if (input.audioIndex() >= 0 && !output.isImage()) {
        plan.sound = planSound(options, input, output, walk);
    }
    return plan;
}

} // namespace quodec
