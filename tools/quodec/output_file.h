#pragma once

// The output file: the muxer chosen from the extension (the iPod flavour of MP4 for .mp4 and
// .m4v, with the index at the front; one picture for image formats), opened through the file
// protocol only. It is written into a hidden part file beside the final name (see
// output_part.h) and published under that name only when whole; a run that fails leaves
// nothing.

#include "av_ptr.h"
#include "clash_names.h"
#include "output_part.h"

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
    AVFormatContext* context() const { return context_.get(); }

    // Adds the JPEG as the file's cover (an attached picture), written right after the header;
    // before open().
    bool addCover(av::PacketPtr jpeg, int width, int height);
    const std::string& path() const { return path_; }
    // Image formats hold one picture and no sound.
    bool isImage() const;
    bool isIpod() const;
    bool needsGlobalHeader() const;

    // Adds a stream for an opened encoder; returns its index or a negative AVERROR.
    int addStream(const AVCodecContext* encoder, std::string& error);
    // Adds a stream whose packets are copied from `input` as they are.
    int addCopiedStream(const AVStream* input, std::string& error);

    // Refuses the input file itself, a folder at the path, and an existing file unless
    // `overwrite` or a clash rule lets the run go on; then creates the part file and writes the
    // header.
    bool open(const std::string& inputPath, bool overwrite, ClashRule clash, std::string& error);

    // Writes an encoded packet given in the encoder's time base. Safe to call from the
    // streams' worker threads at the same time.
    int write(AVPacket* packet, int streamIndex, AVRational encoderTimeBase);

    // Writes the trailer (with the MP4 flavours, moves the index to the front).
    bool finish(std::string& error);

    // Puts the finished file under its final name (see OutputPart::publish) with the rules
    // given to open().
    bool publish(std::string& error);
    // -nosync: publish without waiting for the disk.
    void setSync(bool sync) { sync_ = sync; }
    const std::string& publishedPath() const { return part_->publishedPath(); }
    double publishMilliseconds() const { return part_->publishMilliseconds(); }
    // Size of the file written, while it is open.
    std::int64_t fileBytes() const;

    // Closes and deletes the part file, unless it is published.
    void discard();

    // The failure line for a failed output call that returned `ret`: a full disk or a folder
    // gone or closed told plainly, else `what` and the library's text.
    std::string failureText(const std::string& what, int ret) const;

    // Asked before each block is written, the fast-start rewrite's included: once it says yes,
    // writing fails, so that a stop is not kept waiting by a long rewrite.
    void setStopCheck(std::function<bool()> stopped) { stopped_ = std::move(stopped); }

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
    bool openSink(std::string& error);
    void closeSink();
    static int writeBlock(void* opaque, std::uint8_t* data, int size);
    static std::int64_t seekSink(void* opaque, std::int64_t offset, int whence);
    void keepDtsIncreasing(AVPacket* packet, int streamIndex);

    std::string path_;
    std::string inputPath_;
    bool overwrite_ = false;
    bool sync_ = true;
    ClashRule clash_ = ClashRule::None;
    // The part file; the muxer's own I/O writes into its descriptor, so that every block
    // written is seen (see setWriteListener).
    std::unique_ptr<OutputPart> part_;
    av::OutputFormatPtr context_;
    std::atomic<std::int64_t> bytesWritten_{0};
    std::atomic<int> writeErrno_{0}; // of the first block that could not be written
    std::function<void()> writeListener_;
    std::function<bool()> stopped_;
    mutable std::mutex mutex_; // guards the muxer and the counts while workers write
    std::int64_t videoBytes_ = 0;
    std::int64_t audioBytes_ = 0;
    std::vector<std::int64_t> lastDts_; // per output stream, in its time base
    av::PacketPtr cover_;               // until the header is written
    int coverIndex_ = -1;
    bool dtsNoted_ = false;
};

} // namespace quodec
