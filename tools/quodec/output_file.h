#pragma once

// The output file: the muxer chosen from the extension (the iPod flavour of MP4 for .mp4 and
// .m4v, with the index at the front; one picture for image formats), opened through the file
// protocol only, and removed again when the run fails.

#include "av_ptr.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quodec {

class OutputFile final {
public:
    // Chooses the muxer. `formatName` is the -f value (empty: from the extension).
    static std::unique_ptr<OutputFile> create(const std::string& path,
                                              const std::string& formatName, std::string& error);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const AVOutputFormat* format() const { return context_->oformat; }
    const std::string& path() const { return path_; }
    // Image formats hold one picture and no sound.
    bool isImage() const;
    bool isIpod() const;
    bool needsGlobalHeader() const;

    // Adds a stream for an opened encoder; returns its index or a negative AVERROR.
    int addStream(const AVCodecContext* encoder, std::string& error);

    // Refuses an existing file without `overwrite` and the input file itself, then creates the
    // file and writes the header.
    bool open(const std::string& inputPath, bool overwrite, std::string& error);

    // Writes an encoded packet given in the encoder's time base. Safe to call from the
    // streams' worker threads at the same time.
    int write(AVPacket* packet, int streamIndex, AVRational encoderTimeBase);

    // Writes the trailer (with the MP4 flavours, moves the index to the front).
    bool finish(std::string& error);

    // Closes and deletes a file this run created or truncated.
    void discard();

    // Called on the writing thread after each packet and each block that reaches the file,
    // also while the trailer rewrites the file for fast start; must not call back into this
    // object.
    void setWriteListener(std::function<void()> listener) { writeListener_ = std::move(listener); }

    // Bytes written so far (while the file is open); safe from any thread at any time.
    std::int64_t bytesWritten() const { return bytesWritten_; }
    std::int64_t streamBytes(AVMediaType type) const;
    std::int64_t headerBytes() const;

private:
    OutputFile() = default;
    bool createExclusively(std::string& error);
    bool openSink(std::string& error);
    void closeSink();
    static int writeBlock(void* opaque, std::uint8_t* data, int size);
    static std::int64_t seekSink(void* opaque, std::int64_t offset, int whence);
    void keepDtsIncreasing(AVPacket* packet, int streamIndex);

    std::string path_;
    av::OutputFormatPtr context_;
    bool created_ = false;
    bool finished_ = false;
    // The file behind the muxer's own I/O, so that every block written is seen (see
    // setWriteListener).
    int fd_ = -1;
    std::atomic<std::int64_t> bytesWritten_{0};
    std::function<void()> writeListener_;
    mutable std::mutex mutex_; // guards the muxer and the counts while workers write
    std::int64_t videoBytes_ = 0;
    std::int64_t audioBytes_ = 0;
    std::vector<std::int64_t> lastDts_; // per output stream, in its time base
    bool dtsNoted_ = false;
};

} // namespace quodec
