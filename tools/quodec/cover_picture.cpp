/*
 * Turns one picture into a small JPEG cover, either from a picture file or from a place inside a
 * film. Both entry points decode a frame and hand it to coverOf, which works out the size, scales
 * to full-range 4:2:0, may refuse the result as black, and encodes the rest. The film path repeats
 * this picture by picture until a cover comes out or a limit is reached; the file path makes one
 * attempt. Failures along the way end as a CoverPicture whose packet is empty, so callers test the
 * packet.
 */
#include "cover_picture.h"

#include "input_file.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace quodec {

namespace {

// A picture whose mean luma (full range) is below this is taken for black: fades, leaders.
constexpr double BlackLuma = 24.0;
// How far past the tenth a picture that is not black is looked for.
constexpr int MaxPicturesTried = 250;
// Counts packets of every stream, sound included, so the search ends even when few or no pictures
// decode.
constexpr int MaxPacketsRead = 5000;
// JPEG quantiser: a sharp picture of a few kilobytes at 320 pixels.
constexpr int CoverQuality = 3;

struct ScaleDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// Reads only the first plane, one byte per sample, so it must be given the output of scaled() and
// not a decoded frame of arbitrary format.
double meanLuma(const AVFrame* frame) {
    std::int64_t sum = 0;
    for (int y = 0; y < frame->height; ++y) {
        const std::uint8_t* row =
            frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            sum += row[x];
        }
    }
    return static_cast<double>(sum) / (static_cast<double>(frame->width) * frame->height);
}

// The picture at its display aspect, at most `maxWidth` wide, with even sides.
void coverSize(const AVFrame* frame, AVRational sar, int maxWidth, int& width, int& height) {
    double displayWidth = frame->width;
    // An unknown aspect (0/1) counts as square pixels. Only the width is stretched: 720x576 at
    // 16:15 is shown 768 wide.
    if (sar.num > 0 && sar.den > 0) {
        displayWidth = frame->width * av_q2d(sar);
    }
    double scale = 1.0;
    if (maxWidth > 0 && displayWidth > maxWidth) {
        scale = maxWidth / displayWidth;
    }
    // Halving, rounding and doubling gives the even sides that 4:2:0 chroma needs; the floor of 2
    // keeps a very flat picture from rounding to nothing. For 768x576 with maxWidth 320 the scale
    // is 0.4167, giving 320x240.
    width = std::max(2, static_cast<int>(std::lround(displayWidth * scale / 2)) * 2);
    height = std::max(2, static_cast<int>(std::lround(frame->height * scale / 2)) * 2);
}

// The frame scaled into a full-range 4:2:0 picture of width x height.
av::FramePtr scaled(const AVFrame* frame, int width, int height) {
    std::unique_ptr<SwsContext, ScaleDeleter> scaler(
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                       width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    av::FramePtr out(av_frame_alloc());
    if (!scaler || !out) {
        return nullptr;
    }
    out->width = width;
    out->height = height;
    out->format = AV_PIX_FMT_YUV420P;
    out->color_range = AVCOL_RANGE_JPEG;
    // Allocates from the width, height and format set above, so those must come first.
    if (av_frame_get_buffer(out.get(), 0) < 0) {
        return nullptr;
    }
    const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    // The YUVJ formats are full range by definition, even when the frame's own range field is
    // unset.
    const bool sourceFull =
        frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P ||
        frame->format == AV_PIX_FMT_YUVJ422P || frame->format == AV_PIX_FMT_YUVJ444P;
    // Must precede sws_scale. The destination range of 1 stretches limited-range sources, so luma
    // 16 becomes 0; the last three values leave brightness, contrast and saturation unchanged.
    sws_setColorspaceDetails(scaler.get(), coefficients, sourceFull ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, out->data,
                  out->linesize) <= 0) {
        return nullptr;
    }
    return out;
}

av::PacketPtr jpeg(const AVFrame* picture) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) {
        return nullptr;
    }
    av::CodecContextPtr encoder(avcodec_alloc_context3(codec));
    av::PacketPtr packet(av_packet_alloc());
    if (!encoder || !packet) {
        return nullptr;
    }
    encoder->width = picture->width;
    encoder->height = picture->height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->color_range = AVCOL_RANGE_JPEG;
    encoder->time_base = AVRational{1, 25};
    // Asks for a fixed quantiser instead of a bit rate; the quality is given in lambda units,
    // hence the FF_QP2LAMBDA factor.
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = FF_QP2LAMBDA * CoverQuality;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0) {
        return nullptr;
    }
    // The clone shares the pixel buffers but has its own fields, so quality and pts can be set
    // without touching the caller's const picture.
    av::FramePtr frame(av_frame_clone(picture));
    if (!frame) {
        return nullptr;
    }
    frame->quality = encoder->global_quality;
    frame->pts = 0;
    // The null frame flushes the encoder, so the single packet comes out even if the encoder would
    // otherwise hold it back for more input.
    if (avcodec_send_frame(encoder.get(), frame.get()) < 0 ||
        avcodec_send_frame(encoder.get(), nullptr) < 0 ||
        avcodec_receive_packet(encoder.get(), packet.get()) < 0) {
        return nullptr;
    }
    return packet;
}

// The frame as a cover of at most `maxWidth` pixels; nothing when it is black and `notBlack`.
CoverPicture coverOf(const AVFrame* frame, AVRational sar, int maxWidth, bool notBlack) {
    CoverPicture cover;
    int width = 0;
    int height = 0;
    coverSize(frame, sar, maxWidth, width, height);
    // Scaling comes before the black test because the threshold is meant for full-range luma;
    // limited-range black would otherwise measure 16 instead of 0.
    av::FramePtr picture = scaled(frame, width, height);
    if (!picture || (notBlack && meanLuma(picture.get()) < BlackLuma)) {
        return cover;
    }
    cover.packet = jpeg(picture.get());
    if (cover.packet) {
        cover.width = width;
        cover.height = height;
    }
    return cover;
}

struct InputDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

} // namespace

CoverPicture coverFromPictureFile(const std::string& picturePath, int maxWidth) {
    AVFormatContext* opened = nullptr;
    AVDictionary* options = nullptr;
    // Only a local picture file is read: no other protocol, no other kind of file.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "image2,bmp_pipe,jpeg_pipe,png_pipe", 0);
    const int ret =
        avformat_open_input(&opened, ("file:" + picturePath).c_str(), nullptr, &options);
    // Opening leaves the entries it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (ret < 0) {
        return {};
    }
    std::unique_ptr<AVFormatContext, InputDeleter> context(opened);
    if (avformat_find_stream_info(context.get(), nullptr) < 0) {
        return {};
    }
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return {};
    }
    AVStream* stream = context->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    av::CodecContextPtr decoder(codec != nullptr ? avcodec_alloc_context3(codec) : nullptr);
    av::PacketPtr packet(av_packet_alloc());
    av::FramePtr frame(av_frame_alloc());
    if (!decoder || !packet || !frame ||
        avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return {};
    }
    // Stops after the first packet of the chosen stream that the decoder accepts; packets of other
    // streams and refused ones are passed over.
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        const bool ours = packet->stream_index == index;
        const int sent = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
        av_packet_unref(packet.get());
        if (ours && sent >= 0) {
            break;
        }
    }
    // Ends the input so that a decoder which delays its output gives up the one picture now.
    avcodec_send_packet(decoder.get(), nullptr);
    if (avcodec_receive_frame(decoder.get(), frame.get()) < 0) {
        return {};
    }
    // The caller named this picture, so it is used even when it is black.
    return coverOf(frame.get(), frame->sample_aspect_ratio, maxWidth, false);
}

CoverPicture makeCoverPicture(const std::string& inputPath, double rangeStart, double rangeLength,
                              int maxWidth) {
    CoverPicture cover;
    std::string error;
    const auto input = InputFile::open(inputPath, error);
    if (!input || input->videoIndex() < 0) {
        return cover;
    }
    // An infinite or zero length has no tenth, so the search then begins at the range's start. A
    // range of 120 s starting at 30 s is searched from 42 s.
    const double tenth = std::isfinite(rangeLength) && rangeLength > 0 ? rangeLength / 10 : 0.0;
    input->seek(rangeStart + tenth);
    AVStream* stream = input->stream(input->videoIndex());
    AVCodecContext* decoder = input->videoDecoder();
    // Timestamps in the file count from its own start time, so that is added before converting to
    // the stream's units: start 0.5 s and position 42 s give 42500 in a 1/1000 time base.
    const std::int64_t target = av_rescale_q(
        static_cast<std::int64_t>((input->startSeconds() + rangeStart + tenth) * AV_TIME_BASE),
        AV_TIME_BASE_Q, stream->time_base);
    // The "no timestamp" marker is kept as it is, since rescaling would turn it into an ordinary
    // number.
    const std::int64_t firstShown =
        input->firstKeyPicture() == AV_NOPTS_VALUE
            ? AV_NOPTS_VALUE
            : av_rescale_q(input->firstKeyPicture(), AV_TIME_BASE_Q, stream->time_base);
    av::PacketPtr packet(av_packet_alloc());
    av::FramePtr frame(av_frame_alloc());
    if (!packet || !frame) {
        return cover;
    }
    int tried = 0;
    bool ended = false;
    for (int read = 0; read < MaxPacketsRead && tried < MaxPicturesTried && !ended; ++read) {
        const int ret = av_read_frame(input->context(), packet.get());
        if (ret < 0) {
            ended = true;
            // A failed read is treated as the end: the null packet makes the decoder release the
            // pictures it still holds, and the loop below examines them before the search stops.
            avcodec_send_packet(decoder, nullptr);
        } else if (packet->stream_index != input->videoIndex()) {
            av_packet_unref(packet.get());
            continue;
        } else {
            avcodec_send_packet(decoder, packet.get());
            av_packet_unref(packet.get());
        }
        // A packet can yield no picture or several, so the decoder is emptied before the next
        // packet is sent.
        while (tried < MaxPicturesTried && avcodec_receive_frame(decoder, frame.get()) >= 0) {
            const std::int64_t pts = frame->best_effort_timestamp;
            // Decoding may begin before the target, and those pictures are dropped without
            // counting towards the limit. A picture without a timestamp is accepted, as nothing
            // shows it to be early.
            const bool early = pts != AV_NOPTS_VALUE &&
                               (pts < target || (firstShown != AV_NOPTS_VALUE && pts < firstShown));
            if (!early) {
                ++tried;
                cover = coverOf(frame.get(),
                                av_guess_sample_aspect_ratio(input->context(), stream, frame.get()),
                                maxWidth, true);
                // An empty packet means the picture was black or could not be scaled or encoded;
                // either way the next one is tried.
                if (cover.packet) {
                    return cover;
                }
            }
            av_frame_unref(frame.get());
        }
    }
    // Reached only when no attempt gave a packet, so the cover returned here is empty.
    return cover;
}

} // namespace quodec
