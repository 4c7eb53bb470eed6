/*
 * Takes one output from the choice of its muxer to its final name. The calls have an order:
 * create(), then the streams and the cover, then open(), which writes the header, then write() for
 * the packets, finish() for the trailer and publish(). What the muxer produces passes through
 * writeBlock() and seekSink() into the part file's descriptor, except for formats that do their
 * own file I/O. A mutex covers the packet path, where several threads may meet. A failure in
 * open() after the part exists, or in finish(), discards the part, and so does the destructor.
 */
#include "output_file.h"

#include "av_error.h"
#include "console.h"
#include "report_text.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quodec {

namespace {

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Gives "mp4" for "Clip.MP4" and nothing for "dir.x/clip", where the last dot belongs to a folder.
std::string lowerExtension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    // The lambda takes an unsigned char because tolower() is undefined for the negative values a
    // plain char can have.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Compares device and inode instead of names, so a hard link, a symbolic link or another spelling
// of the path still counts as the same file. If either path cannot be read, the answer is no.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool isMp4Family(const AVOutputFormat* format) {
    const std::string name = format->name;
    return name == "ipod" || name == "mp4" || name == "mov" || name == "3gp" || name == "psp";
}

} // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path,
                                               const std::string& formatName, std::string& error) {
    const AVOutputFormat* format = nullptr;
    if (!formatName.empty()) {
        format = av_guess_format(formatName.c_str(), nullptr, nullptr);
        if (format == nullptr) {
            error = "Unknown output format '" + formatName + "'";
            return nullptr;
        }
    } else {
        const std::string extension = lowerExtension(path);
        // Left to the guess below, ".mp4" would get the plain mp4 muxer, so these extensions are
        // caught first.
        if (extension == "mp4" || extension == "m4v" || extension == "m4a") {
            format = av_guess_format("ipod", nullptr, nullptr);
        } else {
            format = av_guess_format(nullptr, path.c_str(), nullptr);
        }
        if (format == nullptr) {
            error = "Unable to find a suitable output format for " + quoted(path);
            return nullptr;
        }
    }
    std::unique_ptr<OutputFile> output(new OutputFile);
    output->path_ = path;
    AVFormatContext* context = nullptr;
    // The "file:" prefix keeps a name with a colon in it, such as "a:b.mp4", from being read as a
    // protocol and an address.
    const int ret =
        avformat_alloc_output_context2(&context, format, nullptr, ("file:" + path).c_str());
    if (ret < 0 || context == nullptr) {
        error = "Unable to create the output " + quoted(path) + ": " +
                rewordFailureWords(avErrorText(ret));
        return nullptr;
    }
    output->context_.reset(context);
    // Muxers that open files of their own (pictures) stay with plain files too.
    av_opt_set(context, "protocol_whitelist", "file", 0);
    return output;
}

OutputFile::~OutputFile() {
    discard();
}

// The muxer writes through a context of our own on the part file, so that each block it
// writes, the fast-start rewrite's included, can report progress; the rewrite reads the file
// back through the file protocol by the part's name.
bool OutputFile::openSink(std::string& error) {
    constexpr int BufferSize = 64 * 1024;
    // Has to come from av_malloc, since the library may free or replace the buffer itself.
    auto* buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
    AVIOContext* pb = buffer != nullptr
                          ? avio_alloc_context(buffer, BufferSize, 1, this, nullptr,
                                               &OutputFile::writeBlock, &OutputFile::seekSink)
                          : nullptr;
    if (pb == nullptr) {
        // Reached when either allocation failed. The buffer still belongs to this function then,
        // and av_free accepts null.
        av_free(buffer);
        error = "Unable to create the output file " + quoted(path_) + ": out of memory";
        return false;
    }
    pb->seekable = AVIO_SEEKABLE_NORMAL;
    context_->pb = pb;
    return true;
}

// Can run twice, as when finish() fails and then discards: the free sets pb to null, so the second
// call does nothing. The buffer is released through pb because the library may have swapped the
// one passed in, and avio_context_free() leaves it alone. Nothing is flushed here; finish() does
// that beforehand.
void OutputFile::closeSink() {
    if (context_ && context_->pb != nullptr && (format()->flags & AVFMT_NOFILE) == 0) {
        av_freep(&context_->pb->buffer);
        avio_context_free(&context_->pb);
    }
}

int OutputFile::writeBlock(void* opaque, std::uint8_t* data, int size) {
    auto* self = static_cast<OutputFile*>(opaque);
    if (self->stopped_ && self->stopped_()) {
        return AVERROR_EXIT;
    }
    const int fd = self->part_->fd();
    int done = 0;
    // One call may take only part of the block: if 40000 of 65536 bytes go out, the next round
    // offers the remaining 25536.
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, static_cast<std::size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int e = errno;
            int none = 0;
            // The exchange succeeds only while the value is still 0, so later errors do not hide
            // the first one from failureText().
            self->writeErrno_.compare_exchange_strong(none, e);
            return AVERROR(e);
        }
        done += static_cast<int>(n);
    }
    // Keeps the furthest position reached, not a sum. When the muxer seeks back to patch a size
    // near the start, the count stays where it was; a failed lseek gives -1 and changes nothing
    // either.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at > self->bytesWritten_) {
        self->bytesWritten_ = at;
    }
    if (self->writeListener_) {
        self->writeListener_();
    }
    return size;
}

std::int64_t OutputFile::seekSink(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<OutputFile*>(opaque);
    // A question about the size, not a move: the file position has to stay as it is.
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(self->part_->fd(), &info) == 0 ? info.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is a flag of the library that lseek() does not know, so it is masked out.
    const off_t at = ::lseek(self->part_->fd(), offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

bool OutputFile::isImage() const {
    const std::string name = format()->name;
    return name == "image2" || name == "image2pipe" || (format()->flags & AVFMT_NOTIMESTAMPS);
}

bool OutputFile::isIpod() const {
    return std::string(format()->name) == "ipod";
}

// Ask before the encoder is opened: it must be told then to put its headers into extradata instead
// of the stream.
bool OutputFile::needsGlobalHeader() const {
    return (format()->flags & AVFMT_GLOBALHEADER) != 0;
}

// The encoder must be open already, because its extradata and time base are copied as they stand
// now.
int OutputFile::addStream(const AVCodecContext* encoder, std::string& error) {
    AVStream* stream = avformat_new_stream(context_.get(), nullptr);
    if (stream == nullptr) {
        error = "Unable to add a stream to the output: out of memory";
        return AVERROR(ENOMEM);
    }
    const int ret = avcodec_parameters_from_context(stream->codecpar, encoder);
    if (ret < 0) {
        error = "Unable to describe an output stream: " + rewordFailureWords(avErrorText(ret));
        return ret;
    }
    // Only a proposal: writing the header may replace it, which is why write() reads the stream's
    // time base afresh for each packet.
    stream->time_base = encoder->time_base;
    if (encoder->codec_id == AV_CODEC_ID_HEVC && isMp4Family(format())) {
        // The tag Apple's players need; the muxer's default one they refuse.
        stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
        stream->sample_aspect_ratio = encoder->sample_aspect_ratio;
        stream->avg_frame_rate = encoder->framerate;
    }
    return stream->index;
}

// Takes over the packet and holds it until open() can send it. No encoder context exists for it,
// so the stream is described by hand with the size the caller gives.
bool OutputFile::addCover(av::PacketPtr jpeg, int width, int height) {
    AVStream* stream = avformat_new_stream(context_.get(), nullptr);
    if (stream == nullptr || !jpeg) {
        return false;
    }
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    stream->codecpar->width = width;
    stream->codecpar->height = height;
    stream->codecpar->format = AV_PIX_FMT_YUV420P;
    stream->codecpar->color_range = AVCOL_RANGE_JPEG;
    stream->disposition = AV_DISPOSITION_ATTACHED_PIC;
    stream->time_base = AVRational{1, 90000};
    coverIndex_ = stream->index;
    cover_ = std::move(jpeg);
    return true;
}

int OutputFile::addCopiedStream(const AVStream* input, std::string& error) {
    AVStream* stream = avformat_new_stream(context_.get(), nullptr);
    if (stream == nullptr) {
        error = "Unable to add a stream to the output: out of memory";
        return AVERROR(ENOMEM);
    }
    const int ret = avcodec_parameters_copy(stream->codecpar, input->codecpar);
    if (ret < 0) {
        error = "Unable to describe an output stream: " + rewordFailureWords(avErrorText(ret));
        return ret;
    }
    stream->codecpar->codec_tag = 0; // the output's own tag for the codec
    stream->time_base = input->time_base;
    if (input->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        stream->sample_aspect_ratio = input->codecpar->sample_aspect_ratio;
        stream->avg_frame_rate = input->avg_frame_rate;
    }
    return stream->index;
}

bool OutputFile::open(const std::string& inputPath, bool overwrite, ClashRule clash,
                      std::string& error) {
    inputPath_ = inputPath;
    overwrite_ = overwrite;
    clash_ = clash;
    struct stat info {};
    // A link counts as taken even when it leads nowhere; only -y puts a file over it (the
    // link itself is replaced, never the file it leads to).
    if (::lstat(path_.c_str(), &info) == 0) {
        // Tested before the overwrite rule, so that even -y cannot put the output over its own
        // source.
        if (sameFile(path_, inputPath)) {
            error = "Unable to write " + quoted(path_) + ": it is the input file";
            return false;
        }
        // With a clash rule the run goes on although the name is taken; the rule is kept and
        // applied in publish().
        if (!overwrite && clash == ClashRule::None) {
            error = alreadyExistsLine(path_);
            return false;
        }
        // stat() follows links where lstat() did not, so a link to a folder is refused like the
        // folder itself.
        if (overwrite && ::stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            error =
                "Unable to create the output file " + quoted(path_) + ": " + std::strerror(EISDIR);
            return false;
        }
    }
    // Created only after the refusals above, which therefore have nothing to clean up. From here
    // on each failure calls discard().
    part_ = OutputPart::create(path_, error);
    if (!part_) {
        return false;
    }
    // The muxer knows the file by the part's name: the fast-start rewrite reads it back by
    // that name, and picture formats write it by that name themselves.
    av_freep(&context_->url);
    // Allocated with av_strdup because the context owns its url and frees it with the library's
    // allocator.
    context_->url = av_strdup(("file:" + part_->path()).c_str());
    if (context_->url == nullptr) {
        error = "Unable to create the output file " + quoted(path_) + ": out of memory";
        discard();
        return false;
    }
    AVFormatContext* context = context_.get();
    AVDictionary* options = nullptr;
    if ((format()->flags & AVFMT_NOFILE) == 0 && !openSink(error)) {
        discard();
        return false;
    }
    if (isMp4Family(format())) {
        av_dict_set(&options, "movflags", "+faststart", 0);
    }
    if (std::string(format()->name) == "image2") {
        av_dict_set(&options, "update", "1", 0); // the name is the file, not a pattern
    }
    const int ret = avformat_write_header(context, &options);
    av_dict_free(&options);
    if (ret < 0) {
        error = failureText("Unable to write the header of " + quoted(path_), ret);
        discard();
        return false;
    }
    // Sent here because a packet needs the header before it, and no stream packet can have come
    // earlier.
    if (cover_) {
        cover_->stream_index = coverIndex_;
        cover_->pts = 0;
        cover_->dts = 0;
        cover_->flags |= AV_PKT_FLAG_KEY;
        const int written = av_interleaved_write_frame(context, cover_.get());
        cover_.reset();
        if (written < 0) {
            error = failureText("Unable to write the cover of " + quoted(path_), written);
            discard();
            return false;
        }
    }
    return true;
}

int OutputFile::write(AVPacket* packet, int streamIndex, AVRational encoderTimeBase) {
    // Held to the end, listener call included: a listener that asked for streamBytes() would lock
    // the same mutex again and hang.
    const std::lock_guard<std::mutex> lock(mutex_);
    AVStream* stream = context_->streams[streamIndex];
    packet->stream_index = streamIndex;
    // Rescaling comes before the order check, since lastDts_ holds times in the stream's base. A
    // dts of 3 in 1/25 becomes 10800 in 1/90000.
    av_packet_rescale_ts(packet, encoderTimeBase, stream->time_base);
    keepDtsIncreasing(packet, streamIndex);
    // Counted before the write, because av_interleaved_write_frame() takes the packet's data and
    // leaves it blank, with size 0.
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        videoBytes_ += packet->size;
    } else {
        audioBytes_ += packet->size;
    }
    const int ret = av_interleaved_write_frame(context_.get(), packet);
    if (writeListener_) {
        writeListener_();
    }
    return ret;
}

// The frames reach the encoders in time order already; this is the last guard, as the muxer
// refuses a time that does not increase and would fail the whole run for one packet.
void OutputFile::keepDtsIncreasing(AVPacket* packet, int streamIndex) {
    // Grows when a stream is first seen; AV_NOPTS_VALUE marks that it has no earlier packet to
    // compare with. The caller holds the mutex.
    if (lastDts_.size() <= static_cast<std::size_t>(streamIndex)) {
        lastDts_.resize(static_cast<std::size_t>(streamIndex) + 1, AV_NOPTS_VALUE);
    }
    std::int64_t& last = lastDts_[static_cast<std::size_t>(streamIndex)];
    if (packet->dts != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE && packet->dts <= last) {
        if (!dtsNoted_) {
            console::info("note: packet times that do not increase were moved forward");
            dtsNoted_ = true;
        }
        // Keeps pts from falling below the new dts. With last at 900, a packet with both times at
        // 900 leaves with both at 901, while a pts of 2700 stays.
        if (packet->pts != AV_NOPTS_VALUE && packet->pts >= packet->dts) {
            packet->pts = std::max(packet->pts, last + 1);
        }
        packet->dts = last + 1;
    }
    if (packet->dts != AV_NOPTS_VALUE) {
        last = packet->dts;
    }
}

// Takes no lock, so the workers must have stopped writing before this is called.
bool OutputFile::finish(std::string& error) {
    int ret = av_write_trailer(context_.get());
    // The trailer call can succeed while bytes still sit in the buffer. The flush pushes them out,
    // and the context's error field then tells whether that or an earlier block failed.
    if (ret >= 0 && context_->pb != nullptr && (format()->flags & AVFMT_NOFILE) == 0) {
        avio_flush(context_->pb);
        ret = context_->pb->error;
    }
    closeSink();
    if (ret < 0) {
        error = failureText("Unable to finish " + quoted(path_), ret);
        discard();
        return false;
    }
    return true;
}

// Needs a successful finish() first. The sync setting is handed over only now, so setSync() works
// up to this point.
bool OutputFile::publish(std::string& error) {
    part_->setSync(sync_);
    return part_->publish(overwrite_, clash_, inputPath_, error);
}

// The size on disk, without what still waits in the muxer's buffers; 0 when there is no part file.
std::int64_t OutputFile::fileBytes() const {
    struct stat info {};
    return part_ && ::fstat(part_->fd(), &info) == 0 ? info.st_size : 0;
}

void OutputFile::discard() {
    // Goes first because the sink's callbacks use the part's descriptor.
    closeSink();
    if (part_) {
        part_->discard();
    }
}

std::string OutputFile::failureText(const std::string& what, int ret) const {
    // A block the sink could not write tells its own error; the muxer may pass on another.
    int errnum = writeErrno_;
    // System errors are small negatives, such as -28 for a full disk on Linux, while the library's
    // own codes, built from four characters, lie far below -4096 and have no errno to recover.
    if (errnum == 0 && ret < 0 && ret > -4096) {
        errnum = AVUNERROR(ret);
    }
    // Without a part file the folder is not known, so the general text below is used.
    if (errnum != 0 && part_) {
        if (auto line = destinationFaultLine(part_->folder(), errnum)) {
            return *line;
        }
    }
    return what + ": " + rewordFailureWords(avErrorText(ret));
}

std::int64_t OutputFile::streamBytes(AVMediaType type) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return type == AVMEDIA_TYPE_VIDEO ? videoBytes_ : audioBytes_;
}

// Sums the codecs' setup data only; the container's own structures are not counted.
std::int64_t OutputFile::headerBytes() const {
    std::int64_t bytes = 0;
    for (unsigned i = 0; i < context_->nb_streams; ++i) {
        bytes += context_->streams[i]->codecpar->extradata_size;
    }
    return bytes;
}

} // namespace quodec
