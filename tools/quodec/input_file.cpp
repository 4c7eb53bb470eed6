#include "input_file.h"

#include "av_error.h"
#include "console.h"
#include "content_range.h"
#include "report_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace quodec {

namespace {

// The containers a video or its sound can come in. Demuxers that read text, playlists or
// lists of other files are left out: a dropped file must not make the tool open other files
// or turn a text file into a picture.
constexpr const char* AllowedDemuxers =
    "flv,live_flv,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,asf,mpeg,mpegts,mpegvideo,mp3,"
    "aac,wav,w64,ogg,flac,h261,h263,h264,hevc,m4v,rm,nut,dv,swf,amr,amrnb,amrwb,ac3,eac3,au,"
    "aiff,wv,ape,mxf,ivf,vc1,nsv,cavsvideo,dirac,yuv4mpegpipe,caf,tta,mpc,mpc8,dts,truehd,"
    "xwma,voc,smk,bink,roq,film_cpk,gxf,nuv,thp,vivo,vqf,wsaud,xmv,mtv,pva,r3d";

constexpr std::int64_t MaxBytesReadForLength = 64 << 20;

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string openFailure(const std::string& path, int error) {
    const std::string head = "Unable to open input " + quoted(path) + ": ";
    if (error == AVERROR(ENOENT) || error == AVERROR(ENOTDIR)) {
        return head + "no such file or directory";
    }
    if (error == AVERROR(EACCES) || error == AVERROR(EPERM)) {
        return head + "permission denied";
    }
    if (error == AVERROR(ENOMEM)) {
        return head + "out of memory";
    }
    return "Unknown format: input " + quoted(path) +
           " is not a video or audio file that can be read (" +
           rewordFailureWords(avErrorText(error)) + ")";
}

// Refuses, before the libraries see it, what is not a readable, non-empty regular file.
bool checkFile(const std::string& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = openFailure(path, AVERROR(errno));
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "Unable to open input " + quoted(path) + ": it is a folder, not a file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "Unable to open input " + quoted(path) + ": not a regular file";
        return false;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        error = openFailure(path, AVERROR(errno));
        return false;
    }
    if (info.st_size == 0) {
        error = "Unknown format: input " + quoted(path) + " is empty";
        return false;
    }
    return true;
}

// Packets read at the start to find where each stream begins.
constexpr int MaxStartPackets = 200;
constexpr std::size_t StartTimesPerStream = 4;
// Times of neighbouring packets further apart than this contradict each other.
constexpr std::int64_t MaxPacketStep = 5 * std::int64_t{AV_TIME_BASE};
// A start this far from the one the packets agree on is not believed.
constexpr std::int64_t MaxStartDisagreement = AV_TIME_BASE;

// The first time that the next one agrees with; the only one if there is one.
std::optional<std::int64_t> firstAgreedTime(const std::vector<std::int64_t>& times) {
    for (std::size_t i = 0; i + 1 < times.size(); ++i) {
        if (std::llabs(times[i + 1] - times[i]) <= MaxPacketStep) {
            return times[i];
        }
    }
    if (times.empty()) {
        return std::nullopt;
    }
    return times.back();
}

std::string rateText(AVRational rate) {
    if (rate.num <= 0 || rate.den <= 0) {
        return "? fps";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.5g fps", av_q2d(rate));
    return buffer;
}

} // namespace

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string& error) {
    if (!checkFile(path, error)) {
        return nullptr;
    }
    std::unique_ptr<InputFile> input(new InputFile);
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) {
        error = openFailure(path, AVERROR(ENOMEM));
        return nullptr;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", AllowedDemuxers, 0);
    const bool readByTags = media::addFlvReadingOptions(path, &options);
    // The file protocol named outright: a colon in a relative name is never a protocol.
    int ret = avformat_open_input(&context, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0) {
        error = openFailure(path, ret);
        return nullptr;
    }
    input->format_.reset(context);
    if (readByTags) {
        input->notes_.push_back("note: the input's tag sizes repeated after each tag are wrong; it "
                                "is read by its tags");
    }

    if ((ret = avformat_find_stream_info(context, nullptr)) < 0) {
        error = "Unable to read the streams of input " + quoted(path) + ": " +
                rewordFailureWords(avErrorText(ret));
        return nullptr;
    }

    input->videoIndex_ = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (input->videoIndex_ >= 0 &&
        (context->streams[input->videoIndex_]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
        input->videoIndex_ = -1; // cover art, not a video
    }
    input->audioIndex_ =
        av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, input->videoIndex_, nullptr, 0);
    if (input->videoIndex_ < 0 && input->audioIndex_ < 0) {
        error =
            "Unsupported input " + quoted(path) + ": Unable to find a video or audio stream in it";
        return nullptr;
    }
    if (input->videoIndex_ >= 0 &&
        !input->openDecoder(input->videoIndex_, input->videoDecoder_, error)) {
        return nullptr;
    }
    if (input->audioIndex_ >= 0 &&
        !input->openDecoder(input->audioIndex_, input->audioDecoder_, error)) {
        return nullptr;
    }
    if (context->duration == AV_NOPTS_VALUE) {
        input->findDurationByReading();
    }
    input->findStartTime();
    input->settleLength(path);
    return input;
}

bool InputFile::openDecoder(int index, av::CodecContextPtr& decoder, std::string& error) {
    AVStream* st = format_->streams[index];
    const char* kind = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (codec == nullptr) {
        error = std::string("Unable to decode the ") + kind + " stream: Unsupported codec '" +
                avcodec_get_name(st->codecpar->codec_id) + "'";
        return false;
    }
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder) {
        error = "Unable to allocate a decoder: out of memory";
        return false;
    }
    int ret = avcodec_parameters_to_context(decoder.get(), st->codecpar);
    if (ret >= 0) {
        decoder->pkt_timebase = st->time_base;
        decoder->thread_count = 0; // as many threads as the decoder can use
        if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
            decoder->framerate = av_guess_frame_rate(format_.get(), st, nullptr);
        }
        ret = avcodec_open2(decoder.get(), codec, nullptr);
    }
    if (ret < 0) {
        error = std::string("Unable to open the ") + kind + " decoder '" + codec->name +
                "': " + rewordFailureWords(avErrorText(ret));
        return false;
    }
    // Speex and some Nellymoser streams know their channel count but not the layout.
    if (decoder->codec_type == AVMEDIA_TYPE_AUDIO &&
        decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels =
            decoder->ch_layout.nb_channels > 0 ? decoder->ch_layout.nb_channels : 1;
        av_channel_layout_uninit(&decoder->ch_layout);
        av_channel_layout_default(&decoder->ch_layout, channels);
    }
    return true;
}

// Small files of other containers without a duration are read once, packets only, to find
// where they end; a large one would keep the probe waiting.
void InputFile::findDurationByReading() {
    AVFormatContext* context = format_.get();
    if (context->pb == nullptr || (context->pb->seekable & AVIO_SEEKABLE_NORMAL) == 0 ||
        avio_size(context->pb) > MaxBytesReadForLength) {
        return;
    }
    const av::PacketPtr packet(av_packet_alloc());
    if (!packet) {
        return;
    }
    std::int64_t end = AV_NOPTS_VALUE;
    while (av_read_frame(context, packet.get()) >= 0) {
        const AVStream* st = context->streams[packet->stream_index];
        const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts != AV_NOPTS_VALUE) {
            const std::int64_t packetEnd =
                av_rescale_q(ts + packet->duration, st->time_base, AV_TIME_BASE_Q);
            if (end == AV_NOPTS_VALUE || packetEnd > end) {
                end = packetEnd;
            }
        }
        av_packet_unref(packet.get());
    }
    const std::int64_t start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    if (end != AV_NOPTS_VALUE && end > start) {
        context->duration = end - start;
    }
    if (avformat_seek_file(context, -1, INT64_MIN, start, start, 0) < 0) {
        console::info("note: the input could not be rewound after measuring its length");
    }
}

// The library takes a file's start from its earliest packet, so one wrong time in the first
// packet (hours ahead, or a wrap) moves the whole conversion. Here each stream's start is its
// first time that the packet after it agrees with, and the file starts at the earliest one.
void InputFile::findStartTime() {
    AVFormatContext* context = format_.get();
    startTime_ = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    const av::PacketPtr packet(av_packet_alloc());
    if (!packet) {
        return;
    }
    std::vector<int> streams;
    for (const int index : {videoIndex_, audioIndex_}) {
        if (index >= 0) {
            streams.push_back(index);
        }
    }
    std::map<int, std::vector<std::int64_t>> times;
    std::int64_t firstPosition = -1;
    for (int read = 0; read < MaxStartPackets; ++read) {
        if (av_read_frame(context, packet.get()) < 0) {
            break;
        }
        if (firstPosition < 0) {
            firstPosition = packet->pos;
        }
        const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        auto& list = times[packet->stream_index];
        if (ts != AV_NOPTS_VALUE && list.size() < StartTimesPerStream) {
            list.push_back(av_rescale_q(ts, context->streams[packet->stream_index]->time_base,
                                        AV_TIME_BASE_Q));
        }
        av_packet_unref(packet.get());
        if (std::all_of(streams.begin(), streams.end(),
                        [&](int index) { return times[index].size() >= StartTimesPerStream; })) {
            break;
        }
    }
    std::optional<std::int64_t> start;
    for (const int index : streams) {
        if (const auto first = firstAgreedTime(times[index])) {
            start = start ? std::min(*start, *first) : *first;
        }
    }
    // The library's own start also counts what decoders skip (an MP3's encoder delay), so it
    // stays unless the packets clearly contradict it.
    if (start && (context->start_time == AV_NOPTS_VALUE ||
                  std::llabs(*start - context->start_time) > MaxStartDisagreement)) {
        startTime_ = *start;
    }
    // Back to where reading began: by byte where the format allows, else by time.
    if (firstPosition < 0 || (context->iformat->flags & AVFMT_NO_BYTE_SEEK) != 0 ||
        avformat_seek_file(context, -1, INT64_MIN, firstPosition, firstPosition, AVSEEK_FLAG_BYTE) <
            0) {
        const std::int64_t rewind = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
        if (avformat_seek_file(context, -1, INT64_MIN, rewind, rewind, 0) < 0) {
            console::info("note: the input could not be rewound after finding its start");
        }
    }
}

// FLV recorders often write a wrong duration, and a piece cut out of a recording starts with
// pictures that cannot be decoded: the content's own start and length count instead.
void InputFile::settleLength(const std::string& path) {
    const auto range = media::findContentRange(format_.get(), path, videoIndex_, startTime_);
    if (range) {
        startTime_ = range->start;
        firstKeyPicture_ = range->firstKeyPicture;
        media::applyContentLength(format_.get(), *range);
        lengthNote_ = range->note;
    }
}

void InputFile::describe() const {
    const AVFormatContext* context = format_.get();
    console::info(std::string("Input: ") + context->iformat->name);
    console::info(durationLine(context->duration == AV_NOPTS_VALUE ? -1 : context->duration,
                               startSeconds(), context->bit_rate > 0 ? context->bit_rate : -1));
    if (!lengthNote_.empty()) {
        console::info(lengthNote_);
    }
    for (const std::string& note : notes_) {
        console::info(note);
    }
    for (const int index : {videoIndex_, audioIndex_}) {
        if (index < 0) {
            continue;
        }
        const AVCodecParameters* par = context->streams[index]->codecpar;
        std::string line = "  Stream #0:" + std::to_string(index) + ": ";
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            const char* pixels = av_get_pix_fmt_name(videoDecoder_->pix_fmt);
            line += std::string("Video: ") + avcodec_get_name(par->codec_id) + ", " +
                    (pixels != nullptr ? pixels : "?") + ", " + std::to_string(par->width) + "x" +
                    std::to_string(par->height) + ", " + rateText(videoDecoder_->framerate);
        } else {
            char layout[64] = "?";
            av_channel_layout_describe(&audioDecoder_->ch_layout, layout, sizeof layout);
            line += std::string("Audio: ") + avcodec_get_name(par->codec_id) + ", " +
                    std::to_string(audioDecoder_->sample_rate) + " Hz, " + layout;
        }
        console::info(line);
    }
    if (videoIndex_ >= 0) {
        const AVCodecParameters* par = context->streams[videoIndex_]->codecpar;
        console::info(resolutionLine(par->width, par->height));
    }
}

void InputFile::seek(double seconds) {
    if (seconds <= 0.0) {
        return;
    }
    const std::int64_t target = startTime_ + static_cast<std::int64_t>(seconds * AV_TIME_BASE);
    const int ret = avformat_seek_file(format_.get(), -1, INT64_MIN, target, target, 0);
    if (ret < 0) {
        console::info("note: the input cannot seek (" + avErrorText(ret) +
                      "); it is read from its start");
    }
}

} // namespace quodec
