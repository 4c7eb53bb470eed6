#include "stream_copy.h"

namespace quodec {

namespace {

bool writeCopied(Pipeline& pipeline, AVPacket* packet, OutputFile& output, std::string& error) {
    packet->pts -= pipeline.shiftPts;
    packet->dts -= pipeline.shiftPts;
    const std::int64_t length = packet->duration > 0 ? packet->duration : pipeline.copyLength;
    const double end =
        static_cast<double>(packet->pts + length) * av_q2d(pipeline.inputStream->time_base);
    if (end > pipeline.outputSeconds) {
        pipeline.outputSeconds = end; // only this stream's worker writes it
    }
    ++pipeline.framesEncoded;
    packet->pos = -1;
    const int ret = output.write(packet, pipeline.outputIndex, pipeline.inputStream->time_base);
    if (ret < 0) {
        error = output.failureText("Unable to write to the output file", ret);
        return false;
    }
    return true;
}

} // namespace

bool copyPacket(Pipeline& pipeline, av::PacketPtr packet, OutputFile& output, std::string& error) {
    if (packet->dts == AV_NOPTS_VALUE) {
        packet->dts = packet->pts;
    }
    if (packet->pts == AV_NOPTS_VALUE) {
        packet->pts = packet->dts;
    }
    if (packet->dts == AV_NOPTS_VALUE) {
        return true; // a packet without a time has no place in a copy
    }
    if (!pipeline.copyStarted) {
        // The reading starts at a key picture at or before the range's start.
        const bool key =
            pipeline.type != AVMEDIA_TYPE_VIDEO || (packet->flags & AV_PKT_FLAG_KEY) != 0;
        if (!key || packet->pts + pipeline.copySlack < pipeline.copyFrom) {
            return true;
        }
        pipeline.copyStarted = true;
    }
    // Decoding times never pass presentation times: from here on nothing lies in the range.
    if (packet->dts >= pipeline.endPts) {
        pipeline.copyPending.clear();
        pipeline.inputClosed = true;
        return true;
    }
    if (packet->pts >= pipeline.endPts) {
        pipeline.copyPending.push_back(std::move(packet));
        return true;
    }
    for (auto& held : pipeline.copyPending) {
        if (!writeCopied(pipeline, held.get(), output, error)) {
            return false;
        }
    }
    pipeline.copyPending.clear();
    return writeCopied(pipeline, packet.get(), output, error);
}

} // namespace quodec
