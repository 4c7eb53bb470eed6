#include "encoder.h"

#include "av_error.h"
#include "codec_levels.h"
#include "report_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <vector>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace quodec {

namespace {

// Classic names and the library encoders they stand for.
const std::map<std::string, std::string>& videoNames() {
    static const std::map<std::string, std::string> names = {
        {"mpeg4", "mpeg4"},  {"xvid", "mpeg4"},   {"libxvid", "mpeg4"}, {"libx264", "libx264"},
        {"h264", "libx264"}, {"x264", "libx264"}, {"wmv2", "wmv2"}};
    return names;
}

const std::map<std::string, std::string>& audioNames() {
    static const std::map<std::string, std::string> names = {
        {"libfaac", "aac"},          {"faac", "aac"},  {"aac", "aac"},
        {"wmav2", "wmav2"},          {"wma", "wmav2"}, {"mp3", "libmp3lame"},
        {"libmp3lame", "libmp3lame"}};
    return names;
}

const char* kindName(AVMediaType type) {
    return type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
}

bool isLibx264(const AVCodec* codec) {
    return std::string(codec->name) == "libx264";
}

bool isLibx265(const AVCodec* codec) {
    return std::string(codec->name) == "libx265";
}

// The encoder's own constant-quality scale (x264 and x265 share it: lower is better).
int setCrf(AVCodecContext* ctx, double crf) {
    return av_opt_set_double(ctx->priv_data, "crf", crf, 0);
}

// H.264 High profile at level 4.1, what phones, browsers and televisions of today all decode
// (1920x1080 at 30 frames per second): the encoder's medium preset, B-frames included.
int configureX264High(AVCodecContext* ctx, bool haveBitRate, std::optional<double> crf) {
    constexpr std::int64_t Level41HighMaxRate = 62500000; // bits per second, and buffer bits
    int ret = av_opt_set(ctx->priv_data, "profile", "high", 0);
    if (ret < 0) {
        return ret;
    }
    ctx->profile = FF_PROFILE_H264_HIGH;
    ctx->level = 41;
    if (haveBitRate) {
        ctx->rc_max_rate = ctx->bit_rate;
        ctx->rc_buffer_size = static_cast<int>(std::min(ctx->bit_rate * 2, Level41HighMaxRate));
        ctx->bit_rate = ctx->bit_rate * 96 / 100;
        return 0;
    }
    ctx->rc_max_rate = Level41HighMaxRate;
    ctx->rc_buffer_size = static_cast<int>(Level41HighMaxRate);
    return crf ? setCrf(ctx, *crf) : 0;
}

// H.265 for MP4 players: constant quality unless a rate is asked; the encoder's own report
// on standard error kept to errors.
int configureX265(AVCodecContext* ctx, bool haveBitRate, std::optional<double> crf) {
    const int ret = av_opt_set(ctx->priv_data, "x265-params", "log-level=error", 0);
    if (ret < 0 || haveBitRate || !crf) {
        return ret;
    }
    return setCrf(ctx, *crf);
}

// Seconds between key frames: a seek on the player lands at most this far from where asked,
// and fewer key frames leave more bits for the pictures between them.
constexpr double KeyFrameSeconds = 5.0;

int keyFrameInterval(const AVCodecContext* ctx) {
    const double fps = av_q2d(ctx->framerate);
    return fps > 0 ? std::max(1, static_cast<int>(std::lround(fps * KeyFrameSeconds))) : 125;
}

int configureMpeg4Simple(AVCodecContext* ctx, const EncoderSettings& settings) {
    ctx->max_b_frames = 0;
    // Measured at equal bits on FLV files as people have them (flv1 at 350 and 700 kbit/s,
    // H.264 at 500) at 256k-1500k: rate-distortion macroblock decisions need 4-16% fewer bits
    // for the same PSNR on flv1 sources and 0-5% on H.264 ones. On files of real length their
    // time shows, and what they cost beyond the encoder's own decisions was cut where it
    // bought least: four motion vectors per macroblock (about 2% of the bits on some
    // pictures, a fifth of the time: against the other converter, on 60 s of a slow picture
    // from flv1 at 700 kbit/s, 2.2% fewer bits with one vector and 4.2% with four, at 0.82
    // and 0.97 of its processor time) and the still vector tried for every macroblock (30%
    // more time for about the same bits). Trellis quantisation inside those decisions doubles
    // the encoding time. A key frame every 5 s instead of every 12 frames: +0.3-0.4 dB, and a
    // seek on the player still lands within 5 s.
    ctx->gop_size = keyFrameInterval(ctx);
    ctx->mb_decision = FF_MB_DECISION_RD;
    ctx->profile = FF_PROFILE_MPEG4_SIMPLE;
    const bool haveBitRate = ctx->bit_rate > 0 && (ctx->flags & AV_CODEC_FLAG_QSCALE) == 0;
    std::int64_t levelRate = haveBitRate ? ctx->bit_rate : 0;
    if (settings.maxBitRate > 0) {
        levelRate = std::min(levelRate, settings.maxBitRate);
    }
    ctx->level = mpeg4SimpleLevel({ctx->width, ctx->height, av_q2d(ctx->framerate), levelRate});
    if (haveBitRate) {
        const RateControl control =
            mpeg4RateControl(ctx->bit_rate, settings.maxBitRate, ctx->level);
        ctx->bit_rate = control.bitRate;
        ctx->rc_max_rate = control.maxRate;
        ctx->rc_buffer_size = static_cast<int>(control.bufferBits);
        ctx->bit_rate_tolerance = static_cast<int>(control.toleranceBits);
        ctx->rc_initial_buffer_occupancy = static_cast<int>(control.initialBits);
    }
    return 0;
}

int configureX264Baseline(AVCodecContext* ctx, bool haveBitRate) {
    int ret = av_opt_set(ctx->priv_data, "profile", "baseline", 0);
    if (ret < 0) {
        return ret;
    }
    ctx->profile = FF_PROFILE_H264_BASELINE;
    ctx->refs = 1;
    ctx->max_b_frames = 0;
    // Measured at the same rate on detailed, slow and fast clips: psychovisual
    // rate-distortion spends bits on grain and edges that these small pictures hardly show;
    // without it, and with adaptive quantisation at half strength, PSNR gains 0.3-0.9 dB and
    // SSIM up to 0.004 (it loses under 0.001 on detailed pictures), at no cost in time. The
    // rest is the encoder's medium preset (its key frame every 250 frames and at scene cuts)
    // lightened where files of real length showed the time: without trellis quantisation,
    // with sub-pixel refinement 6 and a 20-frame look-ahead, a 60 s job takes a third less
    // processor time and still needs 10% fewer bits than the other converter for the same
    // PSNR (14% with the full preset). A wider search, all partitions or finer refinement
    // gained under 0.05 dB for up to 40% more time.
    ret = av_opt_set(ctx->priv_data, "psy", "0", 0);
    if (ret < 0) {
        return ret;
    }
    ret = av_opt_set(ctx->priv_data, "aq-strength", "0.5", 0);
    if (ret < 0) {
        return ret;
    }
    ret = av_opt_set(ctx->priv_data, "x264-params", "subme=6:rc-lookahead=20:trellis=0", 0);
    if (ret < 0) {
        return ret;
    }
    const H264Level level = h264BaselineLevel(
        {ctx->width, ctx->height, av_q2d(ctx->framerate), haveBitRate ? ctx->bit_rate : 0});
    ctx->level = level.idc;
    if (haveBitRate) {
        ctx->rc_max_rate = ctx->bit_rate;
        ctx->rc_buffer_size = static_cast<int>(h264BufferBits(ctx->bit_rate, level));
        // Less than the encoder's default of nine tenths full: the first frames would spend
        // most of a second's bits at once.
        ctx->rc_initial_buffer_occupancy = ctx->rc_buffer_size * 7 / 10;
        // Aimed a little below the peak: the average lands at or a few per cent under its aim,
        // and over it only on clips of a few seconds.
        ctx->bit_rate = ctx->bit_rate * 96 / 100;
    } else {
        // Constant quality, kept within the level's rate.
        ctx->rc_max_rate = level.maxBitRate;
        ctx->rc_buffer_size = static_cast<int>(level.maxBufferBits);
    }
    return 0;
}

// Share of the asked sound rate the AAC encoder aims at.
constexpr std::int64_t AacRateMarginPercent = 97;

// Rates tried for an encoder that lists none.
constexpr int CommonSampleRates[] = {8000,  11025, 12000, 16000, 22050, 24000,
                                     32000, 44100, 48000, 88200, 96000};

int nearestRate(const int* rates, int wanted) {
    int best = rates[0];
    for (const int* rate = rates; *rate != 0; ++rate) {
        if (std::abs(*rate - wanted) < std::abs(best - wanted)) {
            best = *rate;
        }
    }
    return best;
}

bool opensAtRate(const AVCodec* codec, const SampleRateTrial& trial, int rate) {
    av::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        return false;
    }
    ctx->sample_rate = rate;
    ctx->sample_fmt = trial.sampleFormat;
    av_channel_layout_default(&ctx->ch_layout, trial.channels);
    ctx->time_base = AVRational{1, rate};
    if (trial.bitRate) {
        ctx->bit_rate = *trial.bitRate;
    }
    // A refusal here is an answer, not a problem to show; no other thread runs yet.
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);
    const bool opened = avcodec_open2(ctx.get(), codec, nullptr) >= 0;
    av_log_set_level(level);
    return opened;
}

} // namespace

const AVCodec* findEncoder(AVMediaType type, const std::string& name, const AVOutputFormat* format,
                           const std::string& outputPath, std::string& error) {
    const AVCodec* codec = nullptr;
    if (name.empty()) {
        const AVCodecID id = av_guess_codec(format, nullptr, outputPath.c_str(), nullptr, type);
        if (id == AV_CODEC_ID_NONE) {
            return nullptr;
        }
        codec = id == AV_CODEC_ID_H264 ? avcodec_find_encoder_by_name("libx264")
                                       : avcodec_find_encoder(id);
        if (codec == nullptr) {
            error = std::string("Unable to find the default ") + kindName(type) + " encoder '" +
                    avcodec_get_name(id) + "' of the " + format->name + " format";
            return nullptr;
        }
    } else {
        const auto& names = type == AVMEDIA_TYPE_VIDEO ? videoNames() : audioNames();
        const auto it = names.find(name);
        codec = avcodec_find_encoder_by_name(it != names.end() ? it->second.c_str() : name.c_str());
        if (codec == nullptr || codec->type != type) {
            error = std::string("Unknown ") + kindName(type) + " encoder '" + name + "'";
            return nullptr;
        }
    }
    if (avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) == 0) {
        error = std::string("Unable to store ") + kindName(type) + " of the " + codec->name +
                " encoder in the " + format->name + " format";
        return nullptr;
    }
    return codec;
}

AVPixelFormat choosePixelFormat(const AVCodec* codec) {
    if (codec->pix_fmts == nullptr) {
        return AV_PIX_FMT_YUV420P;
    }
    // 4:2:0 for the players; plain 24-bit colour for pictures.
    for (const AVPixelFormat preferred : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGR24}) {
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
            if (*f == preferred) {
                return preferred;
            }
        }
    }
    return codec->pix_fmts[0];
}

AVSampleFormat chooseSampleFormat(const AVCodec* codec, AVSampleFormat preferred) {
    if (codec->sample_fmts == nullptr) {
        return preferred;
    }
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == preferred) {
            return preferred;
        }
    }
    return codec->sample_fmts[0];
}

int chooseSampleRate(const AVCodec* codec, const SampleRateTrial& trial) {
    const int wanted = trial.wanted;
    if (codec->supported_samplerates != nullptr) {
        return nearestRate(codec->supported_samplerates, wanted);
    }
    // An encoder that lists no rates may still refuse some (Windows Media Audio stops at 48
    // kHz): the nearest common rate it opens with is taken.
    if (opensAtRate(codec, trial, wanted)) {
        return wanted;
    }
    std::vector<int> rates(std::begin(CommonSampleRates), std::end(CommonSampleRates));
    std::stable_sort(rates.begin(), rates.end(), [wanted](int a, int b) {
        return std::abs(a - wanted) < std::abs(b - wanted);
    });
    for (const int rate : rates) {
        if (opensAtRate(codec, trial, rate)) {
            return rate;
        }
    }
    return wanted; // opening the encoder reports the problem
}

int chooseChannelCount(const AVCodec* codec, int wanted) {
    if (codec->ch_layouts == nullptr) {
        return wanted;
    }
    int best = 0;
    for (const AVChannelLayout* layout = codec->ch_layouts; layout->nb_channels != 0; ++layout) {
        if (layout->nb_channels == wanted) {
            return wanted;
        }
        if (layout->nb_channels < wanted && layout->nb_channels > best) {
            best = layout->nb_channels;
        }
    }
    return best > 0 ? best : codec->ch_layouts[0].nb_channels;
}

av::CodecContextPtr openVideoEncoder(const AVCodec* codec, AVFilterContext* sink,
                                     const EncoderSettings& settings, std::string& error) {
    av::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        error = "Unable to allocate the video encoder: out of memory";
        return nullptr;
    }
    ctx->width = av_buffersink_get_w(sink);
    ctx->height = av_buffersink_get_h(sink);
    ctx->pix_fmt = static_cast<AVPixelFormat>(av_buffersink_get_format(sink));
    ctx->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(sink);
    ctx->time_base = av_buffersink_get_time_base(sink);
    ctx->framerate = av_buffersink_get_frame_rate(sink);
    ctx->thread_count = settings.threads.value_or(0);
    if (settings.globalHeader) {
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (settings.bitRate) {
        ctx->bit_rate = *settings.bitRate;
    } else if (settings.qscale && !isLibx264(codec)) {
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = static_cast<int>(std::lround(FF_QP2LAMBDA * *settings.qscale));
    }
    int ret = 0;
    if (codec->id == AV_CODEC_ID_MPEG4 && std::string(codec->name) == "mpeg4") {
        ret = configureMpeg4Simple(ctx.get(), settings);
    } else if (isLibx264(codec) && !settings.ipodForm) {
        ret = configureX264High(ctx.get(), settings.bitRate.has_value(), settings.crf);
    } else if (isLibx264(codec)) {
        ret = configureX264Baseline(ctx.get(), settings.bitRate.has_value());
        if (ret >= 0 && settings.crf && !settings.bitRate) {
            ret = setCrf(ctx.get(), *settings.crf);
        }
    } else if (isLibx265(codec)) {
        ret = configureX265(ctx.get(), settings.bitRate.has_value(), settings.crf);
    }
    if (ret >= 0) {
        ret = avcodec_open2(ctx.get(), codec, nullptr);
    }
    if (ret < 0) {
        error = std::string("Unable to open the video encoder '") + codec->name +
                "': " + rewordFailureWords(avErrorText(ret));
        return nullptr;
    }
    return ctx;
}

bool usesFastAacSearch(const AVCodec* codec) {
    return codec != nullptr && codec->id == AV_CODEC_ID_AAC && std::string(codec->name) == "aac";
}

av::CodecContextPtr openAudioEncoder(const AVCodec* codec, AVFilterContext* sink,
                                     const EncoderSettings& settings, std::string& error) {
    av::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        error = "Unable to allocate the audio encoder: out of memory";
        return nullptr;
    }
    ctx->sample_rate = av_buffersink_get_sample_rate(sink);
    ctx->sample_fmt = static_cast<AVSampleFormat>(av_buffersink_get_format(sink));
    int ret = av_buffersink_get_ch_layout(sink, &ctx->ch_layout);
    ctx->time_base = AVRational{1, ctx->sample_rate};
    ctx->thread_count = settings.threads.value_or(0);
    if (settings.globalHeader) {
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (settings.bitRate) {
        ctx->bit_rate = *settings.bitRate;
    }
    if (codec->id == AV_CODEC_ID_AAC) {
        ctx->profile = FF_PROFILE_AAC_LOW;
        if (settings.bitRate) {
            // The encoder lands up to about a per cent over its aim on noisy sound, and the
            // players refuse more than the rate they were promised; the asked rate stays the
            // peak shown.
            ctx->rc_max_rate = *settings.bitRate;
            ctx->bit_rate = *settings.bitRate * AacRateMarginPercent / 100;
        }
    }
    if (ret >= 0 && usesFastAacSearch(codec)) {
        // Measured at 128 kbit/s against the source (log-spectral distance over the critical
        // bands, bench/sound_score.py) on a tone, music, noise bursts and a tone with
        // silences: the fast search comes closer to the source than the default two-loop one
        // on each (0.02 against 0.17 dB on the tone, 0.23 against 0.40 on music), at the
        // same rate, in half the time. The default's quality also takes some ten seconds to
        // settle at the start of a file.
        ret = av_opt_set(ctx->priv_data, "aac_coder", "fast", 0);
    }
    if (ret >= 0) {
        ret = avcodec_open2(ctx.get(), codec, nullptr);
    }
    if (ret < 0) {
        error = std::string("Unable to open the audio encoder '") + codec->name +
                "': " + rewordFailureWords(avErrorText(ret));
        return nullptr;
    }
    if ((codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) == 0 && ctx->frame_size > 0) {
        av_buffersink_set_frame_size(sink, static_cast<unsigned>(ctx->frame_size));
    }
    return ctx;
}

std::string describeEncoder(const AVCodecContext* encoder) {
    std::string text = encoder->codec->name;
    const char* profile = avcodec_profile_name(encoder->codec_id, encoder->profile);
    if (profile != nullptr) {
        text += std::string(" (") + profile;
        if (encoder->level > 0) {
            // H.264 counts its levels in tenths.
            text += ", level " + (encoder->codec_id == AV_CODEC_ID_H264
                                      ? std::to_string(encoder->level / 10) + "." +
                                            std::to_string(encoder->level % 10)
                                      : std::to_string(encoder->level));
        }
        text += ")";
    }
    char buffer[160];
    if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
        const char* pixels = av_get_pix_fmt_name(encoder->pix_fmt);
        std::snprintf(buffer, sizeof buffer, ", %s, %dx%d, %.5g fps", pixels ? pixels : "?",
                      encoder->width, encoder->height, av_q2d(encoder->framerate));
    } else {
        char layout[64] = "?";
        av_channel_layout_describe(&encoder->ch_layout, layout, sizeof layout);
        std::snprintf(buffer, sizeof buffer, ", %d Hz, %s", encoder->sample_rate, layout);
    }
    text += buffer;
    if (encoder->bit_rate > 0 && (encoder->flags & AV_CODEC_FLAG_QSCALE) == 0) {
        // The rate asked for, which the encoder keeps as its peak; it aims a little lower.
        const std::int64_t rate =
            encoder->rc_max_rate > 0 ? encoder->rc_max_rate : encoder->bit_rate;
        text += ", " + std::to_string(rate / 1000) + " kb/s";
    }
    return text;
}

} // namespace quodec
