#include "probe_warm_up.h"

#include "av_ptr.h"

#include <initializer_list>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace quodec {

namespace {

// A codec that does not open is simply not warmed: the probe itself will say what is wrong.
template <typename SetUp>
void openOnce(const AVCodec* codec, SetUp setUp) {
    if (codec == nullptr) {
        return;
    }
    av::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        return;
    }
    // One thread: the server must stay single-threaded, or forking it would not be safe.
    context->thread_count = 1;
    setUp(context.get());
    avcodec_open2(context.get(), codec, nullptr);
}

} // namespace

void warmUpProbeCodecs() {
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);
    for (const AVCodecID id :
         {AV_CODEC_ID_FLV1, AV_CODEC_ID_H264, AV_CODEC_ID_VP6F, AV_CODEC_ID_MP3, AV_CODEC_ID_AAC}) {
        openOnce(avcodec_find_decoder(id), [](AVCodecContext*) {});
    }
    // The dummy output's default streams (a .wmv file).
    openOnce(avcodec_find_encoder(AV_CODEC_ID_MSMPEG4V3), [](AVCodecContext* context) {
        context->width = 320;
        context->height = 240;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = AVRational{1, 25};
        context->bit_rate = 200000;
    });
    openOnce(avcodec_find_encoder(AV_CODEC_ID_WMAV2), [](AVCodecContext* context) {
        context->sample_rate = 44100;
        context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&context->ch_layout, 2);
        context->bit_rate = 128000;
    });
    av_log_set_level(level);
}

} // namespace quodec
