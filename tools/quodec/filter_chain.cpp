/*
 * Builds a libavfilter graph with one source and one sink from a description of the incoming
 * frames and a filter text, then passes frames through it. The two factories differ only in the
 * argument string and the pair of end filters they choose; the shared builder does the graph work.
 * A finished chain is fed by push, drained by pull and ended by close, after which pull still
 * delivers what the filters held back. Setup failures give a null pointer and a text, running
 * failures an AVERROR code.
 */
#include "filter_chain.h"

#include "av_error.h"
#include "report_text.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/pixdesc.h>
}

namespace quodec {

namespace {

struct InOutDeleter {
    // The library frees the whole linked list and nulls the pointer it is given, which here is
    // only the parameter's own copy.
    void operator()(AVFilterInOut* inOut) const { avfilter_inout_free(&inOut); }
};
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutDeleter>;

std::string ratio(AVRational value) {
    return std::to_string(value.num) + "/" + std::to_string(value.den);
}

} // namespace

std::unique_ptr<FilterChain> FilterChain::video(const VideoInput& input, const std::string& filters,
                                                std::string& error) {
    // A 320x240 input with time base 1/25 and an unset aspect of 0/1 gives
    // "video_size=320x240:pix_fmt=...:time_base=1/25:pixel_aspect=1/1": an unknown aspect counts
    // as square pixels.
    std::string args = "video_size=" + std::to_string(input.width) + "x" +
                       std::to_string(input.height) +
                       ":pix_fmt=" + std::to_string(static_cast<int>(input.pixelFormat)) +
                       ":time_base=" + ratio(input.timeBase) + ":pixel_aspect=" +
                       ratio(input.sampleAspect.num > 0 ? input.sampleAspect : AVRational{1, 1});
    // An unknown rate (0/1 by default) is left out rather than passed on as a zero rate.
    if (input.frameRate.num > 0 && input.frameRate.den > 0) {
        args += ":frame_rate=" + ratio(input.frameRate);
    }
    return build("buffer", args, "buffersink", filters, error);
}

std::unique_ptr<FilterChain> FilterChain::audio(const AudioInput& input, const std::string& filters,
                                                std::string& error) {
    char layout[128] = {};
    if (av_channel_layout_describe(&input.channelLayout, layout, sizeof layout) < 0) {
        error = "Unable to describe the audio channel layout";
        return nullptr;
    }
    const std::string args =
        "time_base=" + ratio(input.timeBase) + ":sample_rate=" + std::to_string(input.sampleRate) +
        ":sample_fmt=" + av_get_sample_fmt_name(input.sampleFormat) + ":channel_layout=" + layout;
    return build("abuffer", args, "abuffersink", filters, error);
}

std::unique_ptr<FilterChain> FilterChain::build(const char* sourceName, const std::string& args,
                                                const char* sinkName, const std::string& filters,
                                                std::string& error) {
    // The constructor is private, so std::make_unique cannot be used. Each early return below
    // destroys the chain, and the graph frees its filters with it.
    std::unique_ptr<FilterChain> chain(new FilterChain);
    chain->graph_.reset(avfilter_graph_alloc());
    if (!chain->graph_) {
        error = "Unable to create a filter graph: out of memory";
        return nullptr;
    }
    AVFilterGraph* graph = chain->graph_.get();
    int ret = avfilter_graph_create_filter(&chain->source_, avfilter_get_by_name(sourceName), "in",
                                           args.c_str(), nullptr, graph);
    if (ret >= 0) {
        ret = avfilter_graph_create_filter(&chain->sink_, avfilter_get_by_name(sinkName), "out",
                                           nullptr, nullptr, graph);
    }
    if (ret < 0) {
        error = "Unable to create the filter ends (" + args +
                "): " + rewordFailureWords(avErrorText(ret));
        return nullptr;
    }
    InOutPtr outputs(avfilter_inout_alloc());
    InOutPtr inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) {
        error = "Unable to create a filter graph: out of memory";
        return nullptr;
    }
    // The names look crossed because they are seen from the parsed text: the source's open output
    // feeds its "in", and its "out" feeds the sink. The list frees these names, hence av_strdup.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = chain->source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = chain->sink_;
    // Parsing replaces both pointers with whatever ends remain unlinked, so ownership leaves the
    // smart pointers first and the updated lists are freed by hand, on success and failure alike.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    ret = avfilter_graph_parse_ptr(graph, filters.c_str(), &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    if (ret >= 0) {
        // Links the formats of neighbouring filters; no frame may enter before this succeeds.
        ret = avfilter_graph_config(graph, nullptr);
    }
    if (ret < 0) {
        error = "Unable to set up the filters '" + filters +
                "': " + rewordFailureWords(avErrorText(ret));
        return nullptr;
    }
    return chain;
}

int FilterChain::push(AVFrame* frame) {
    // With no flags the graph takes over the frame's references and merely queues it; the
    // filtering happens when pull asks for output.
    return av_buffersrc_add_frame_flags(source_, frame, 0);
}

int FilterChain::close(std::int64_t endPts) {
    // Not pushed through at once: the frames the end releases (the constant-rate filter may
    // repeat the last picture many times) are pulled one by one, each encoded before the next.
    return av_buffersrc_close(source_, endPts, 0);
}

int FilterChain::pull(AVFrame* frame) {
    // The caller owns the reference it receives and must unref the frame before using it again.
    return av_buffersink_get_frame(sink_, frame);
}

} // namespace quodec
