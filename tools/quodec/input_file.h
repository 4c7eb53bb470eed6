#pragma once

// The source file: opened through the file protocol only, its best video and audio streams
// chosen, their decoders opened.

#include "av_ptr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quodec {

class InputFile final {
public:
    // Opens `path` and its decoders. On failure returns nullptr and sets `error` to the
    // line to print.
    static std::unique_ptr<InputFile> open(const std::string& path, std::string& error);

    AVFormatContext* context() const { return format_.get(); }
    int videoIndex() const { return videoIndex_; }
    int audioIndex() const { return audioIndex_; }
    AVStream* stream(int index) const { return format_->streams[index]; }
    AVCodecContext* videoDecoder() const { return videoDecoder_.get(); }
    AVCodecContext* audioDecoder() const { return audioDecoder_.get(); }

    // Time of the file's first sample, in seconds; input times count from it.
    double startSeconds() const { return static_cast<double>(startTime_) / AV_TIME_BASE; }

    // Input time (AV_TIME_BASE units) before which pictures need a key frame the file does
    // not hold and are not shown; AV_NOPTS_VALUE when every picture can be shown.
    std::int64_t firstKeyPicture() const { return firstKeyPicture_; }

    // Prints the input's description: format, "Duration:", streams, "Resolution:".
    void describe() const;

    // Positions the reading at or before `seconds` (counted from the start), so that decoding
    // from there reaches that time without reading the whole file up to it.
    void seek(double seconds);

private:
    InputFile() = default;
    bool openDecoder(int index, av::CodecContextPtr& decoder, std::string& error);
    void findDurationByReading();
    void findStartTime();
    void settleLength(const std::string& path);

    av::InputFormatPtr format_;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    av::CodecContextPtr videoDecoder_;
    av::CodecContextPtr audioDecoder_;
    std::int64_t startTime_ = 0; // AV_TIME_BASE units
    std::int64_t firstKeyPicture_ = AV_NOPTS_VALUE;
    std::string lengthNote_;         // says when the header's duration was wrong
    std::vector<std::string> notes_; // other repairs of how the file is read
};

} // namespace quodec
