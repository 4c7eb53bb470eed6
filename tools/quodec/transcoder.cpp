#include "transcoder.h"

#include "av_error.h"
#include "carried_info.h"
#include "console.h"
#include "encoder.h"
#include "report_text.h"
#include "stream_copy.h"
#include "stream_setup.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace quodec {

namespace {

// Set by a signal handler and read by every thread: a lock-free atomic serves both.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// A few notes about damaged packets help; a line per packet of a broken file does not.
constexpr int MaxDecodeNotes = 5;

constexpr auto ProgressInterval = std::chrono::milliseconds(250);

constexpr int MaxIdleReads = 1000;

// An output shorter than the range asked for by more than this tells that the input ended.
constexpr double EndedEarlySeconds = 1.0;

const char* const StoppedLine = "Error: the conversion was stopped before its end";

const char* kindName(const Pipeline& pipeline) {
    return pipeline.type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
}

// Length of a frame in its stream's time base.
std::int64_t frameLength(const Pipeline& pipeline, const AVFrame* frame) {
    const AVRational timeBase = pipeline.inputStream->time_base;
    if (pipeline.type == AVMEDIA_TYPE_VIDEO) {
        const AVRational rate = pipeline.decoder->framerate;
        return rate.num > 0 && rate.den > 0
                   ? std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(rate), timeBase))
                   : 1;
    }
    return frame->sample_rate > 0
               ? av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, timeBase)
               : 0;
}

// One note per stream the first time its frame times are put right.
void noteTimeCorrections(const Pipeline& pipeline, int before) {
    if (before == 0 && pipeline.times->corrections() > 0) {
        console::info(std::string("note: ") + kindName(pipeline) +
                      " frames with times out of order were moved to follow on");
    }
}

} // namespace

Transcoder::Transcoder(Options options)
    : options_(std::move(options)) {}

Transcoder::~Transcoder() {
    joinWorkers();
}

void Transcoder::requestStop() {
    stopRequested = true;
}

int Transcoder::run() {
    started_ = std::chrono::steady_clock::now();
    std::string error;
    bool ok = false;
    try {
        ok = prepare(error) && convert(error) && finish(error);
    } catch (const std::exception& e) {
        fail(std::string("Error: the conversion failed: ") + e.what());
        joinWorkers();
        const std::lock_guard<std::mutex> lock(failureMutex_);
        error = failure_;
    }
    if (!ok) {
        console::failure(error);
        output_.reset(); // removes the part file of an output not published
        return 1;
    }
    return 0;
}

bool Transcoder::prepare(std::string& error) {
    input_ = InputFile::open(options_.input, error);
    if (!input_) {
        return false;
    }
    input_->describe();

    output_ = OutputFile::create(options_.output, options_.format, error);
    if (!output_) {
        return false;
    }
    output_->setStopCheck([] { return stopRequested.load(); });
    if (options_.copy) {
        copyPlan_ = planCopy(options_, *input_, *output_);
        if (copyPlan_.keyStart) {
            options_.startSeconds = *copyPlan_.keyStart;
        }
    }
    const bool copyPicture = copyPlan_.picture && copyPlan_.picture->copy;
    const bool copySound = copyPlan_.sound && copyPlan_.sound->copy;
    if (auto video = copyPicture ? setUpCopy(options_, *input_, *output_, AVMEDIA_TYPE_VIDEO, error)
                                 : setUpVideo(options_, *input_, *output_, error)) {
        pipelines_.push_back(std::move(video));
    } else if (!error.empty()) {
        return false;
    }
    if (auto audio = copySound ? setUpCopy(options_, *input_, *output_, AVMEDIA_TYPE_AUDIO, error)
                               : setUpAudio(options_, *input_, *output_, error)) {
        pipelines_.push_back(std::move(audio));
    } else if (!error.empty()) {
        return false;
    }
    if (pipelines_.empty()) {
        error = "Unable to convert: the input has no stream the " +
                std::string(output_->format()->name) + " format can hold";
        return false;
    }
    carried_ = carryInfo(*input_, *output_, options_);
    output_->setSync(options_.sync);
    if (!output_->open(options_.input, options_.overwrite, options_.clash, error)) {
        if (stopRequested) {
            error = StoppedLine; // the header's writing was what the stop cut short
        }
        return false;
    }
    console::info(std::string("Output: ") + output_->format()->name);
    for (const auto& pipeline : pipelines_) {
        console::info("  Stream #0:" + std::to_string(pipeline->outputIndex) + ": " +
                      (pipeline->type == AVMEDIA_TYPE_VIDEO ? "Video: " : "Audio: ") +
                      (pipeline->copied ? std::string(avcodec_get_name(
                                              pipeline->inputStream->codecpar->codec_id)) +
                                              " (copied)"
                                        : describeEncoder(pipeline->encoder.get())));
    }

    for (const auto& pipeline : pipelines_) {
        if (!pipeline->decoded || !pipeline->filtered || !pipeline->encoded) {
            error = "Unable to allocate frames: out of memory";
            return false;
        }
    }
    input_->seek(options_.startSeconds.value_or(0.0));
    return true;
}

Pipeline* Transcoder::pipelineFor(int inputIndex) {
    for (const auto& pipeline : pipelines_) {
        if (pipeline->inputIndex == inputIndex) {
            return pipeline.get();
        }
    }
    return nullptr;
}

bool Transcoder::allInputsClosed() const {
    return std::all_of(pipelines_.begin(), pipelines_.end(),
                       [](const auto& pipeline) { return pipeline->inputClosed.load(); });
}

bool Transcoder::convert(std::string& error) {
    lastReport_ = std::chrono::steady_clock::now() - ProgressInterval;
    // Progress comes from the side that writes, so that it goes on while the workers fill a
    // long gap in the times (the reader then waits) and while the finished file is rewritten
    // for fast start; a run that stops writing falls silent, as its caller expects.
    output_->setWriteListener([this] { reportProgress(false); });
    for (const auto& pipeline : pipelines_) {
        Pipeline* stream = pipeline.get();
        try {
            if (pipeline->encodesApart()) {
                pipeline->encoding = std::thread([this, stream] { runEncoder(*stream); });
            }
            pipeline->worker = std::thread([this, stream] { runPipeline(*stream); });
        } catch (const std::system_error& e) {
            fail(std::string("Unable to start a worker thread: ") + e.what());
        }
    }
    if (!failed_) {
        readPackets();
    }
    joinWorkers();
    if (failed_) {
        const std::lock_guard<std::mutex> lock(failureMutex_);
        error = failure_;
        return false;
    }
    return true;
}

void Transcoder::readPackets() {
    int idleReads = 0;
    while (!allInputsClosed() && !failed_) {
        if (stopRequested) {
            fail(StoppedLine);
            break;
        }
        av::PacketPtr packet(av_packet_alloc());
        if (!packet) {
            fail("Unable to allocate a packet: out of memory");
            break;
        }
        const int ret = av_read_frame(input_->context(), packet.get());
        if (ret == AVERROR(EAGAIN)) {
            // Files always have data; a demuxer that keeps asking to wait is at its end.
            if (++idleReads < MaxIdleReads) {
                continue;
            }
        }
        idleReads = 0;
        if (ret < 0) {
            // End of file, or a file cut short: what was read so far is converted.
            if (ret != AVERROR_EOF) {
                console::info("note: reading stopped early (" + avErrorText(ret) + ")");
            }
            inputEnded_ = true;
            break;
        }
        Pipeline* pipeline = pipelineFor(packet->stream_index);
        if (pipeline != nullptr && !pipeline->inputClosed) {
            pipeline->packets.push(std::move(packet));
        }
        reportProgress(false);
    }
    for (const auto& pipeline : pipelines_) {
        pipeline->packets.finish();
    }
}

void Transcoder::joinWorkers() {
    for (const auto& pipeline : pipelines_) {
        if (pipeline->worker.joinable()) {
            pipeline->worker.join();
        }
        if (pipeline->encoding.joinable()) {
            pipeline->encoding.join();
        }
    }
}

void Transcoder::fail(const std::string& error) {
    {
        const std::lock_guard<std::mutex> lock(failureMutex_);
        if (failed_) {
            return;
        }
        failure_ = error;
        failed_ = true;
    }
    for (const auto& pipeline : pipelines_) {
        pipeline->packets.abandon();
        pipeline->frames.abandon();
    }
}

void Transcoder::runPipeline(Pipeline& pipeline) {
    std::string error;
    bool ok = true;
    av::PacketPtr packet;
    if (pipeline.copied) {
        while (ok && !pipeline.inputClosed && pipeline.packets.pop(packet)) {
            ok = !stopRequested && !failed_ &&
                 copyPacket(pipeline, std::move(packet), *output_, error);
        }
        pipeline.inputClosed = true;
        pipeline.packets.abandon();
        if (!ok) {
            fail(stopRequested || error.empty() ? StoppedLine : error);
        }
        return;
    }
    while (ok && !pipeline.inputClosed && pipeline.packets.pop(packet)) {
        ok = decode(pipeline, packet.get(), error);
        packet.reset();
    }
    // The reader need not wait for this stream any more.
    pipeline.packets.abandon();
    // Whatever the decoder still holds, then the end of the chain and of the encoder.
    if (ok && !failed_ && !pipeline.inputClosed) {
        ok = decode(pipeline, nullptr, error) && releaseHeldFrame(pipeline, error) &&
             closeInput(pipeline, error);
    }
    if (ok && !failed_) {
        ok = drainFilters(pipeline, error) &&
             (pipeline.encodesApart() || encode(pipeline, nullptr, error));
    }
    if (!ok) {
        fail(error);
    }
    pipeline.frames.finish();
}

void Transcoder::runEncoder(Pipeline& pipeline) {
    std::string error;
    bool ok = true;
    av::FramePtr frame;
    while (ok && pipeline.frames.pop(frame)) {
        ok = encode(pipeline, frame.get(), error);
        frame.reset();
    }
    // The frames ran out: either all came (flush the encoder) or the job failed.
    if (ok && !failed_) {
        ok = encode(pipeline, nullptr, error);
    }
    if (!ok) {
        fail(error);
    }
}

bool Transcoder::decode(Pipeline& pipeline, const AVPacket* packet, std::string& error) {
    int ret = avcodec_send_packet(pipeline.decoder, packet);
    if (ret < 0 && ret != AVERROR_EOF) {
        if (++decodeProblems_ <= MaxDecodeNotes) {
            console::info(std::string("note: a damaged ") + kindName(pipeline) +
                          " packet was skipped (" + avErrorText(ret) + ")");
        }
        return true;
    }
    AVFrame* frame = pipeline.decoded.get();
    while (!pipeline.inputClosed) {
        ret = avcodec_receive_frame(pipeline.decoder, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            break;
        }
        if (ret < 0) {
            if (++decodeProblems_ <= MaxDecodeNotes) {
                console::info(std::string("note: a damaged ") + kindName(pipeline) +
                              " frame was skipped (" + rewordFailureWords(avErrorText(ret)) + ")");
            }
            break;
        }
        const bool last = !placeFrame(pipeline, frame, error);
        av_frame_unref(frame);
        if (last && !error.empty()) {
            return false;
        }
    }
    return true;
}

// Gives a decoded frame its time, in an increasing order, and pushes it on; a frame may be
// held back until the next one shows where it belongs. Returns false when the chain wants no
// more input, with `error` set when that is a failure.
bool Transcoder::placeFrame(Pipeline& pipeline, AVFrame* frame, std::string& error) {
    std::int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) {
        pts = pipeline.nextPts != AV_NOPTS_VALUE ? pipeline.nextPts : 0;
    }
    if (pipeline.firstShownPts != AV_NOPTS_VALUE) {
        // Decoded without their reference: grey or garbled, never shown.
        if (pts + frameLength(pipeline, frame) / 2 < pipeline.firstShownPts) {
            return true;
        }
        pipeline.firstShownPts = AV_NOPTS_VALUE;
    }
    // Sound is placed in samples, so that frames laid end to end stay exact over hours.
    const AVRational streamBase = pipeline.inputStream->time_base;
    const AVRational placeBase = pipeline.placeTimeBase;
    std::int64_t length = frameLength(pipeline, frame);
    if (pipeline.type == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0) {
        length = av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, placeBase);
    }
    const int correctionsBefore = pipeline.times->corrections();
    const auto placed = pipeline.times->add(av_rescale_q(pts, streamBase, placeBase), length);
    noteTimeCorrections(pipeline, correctionsBefore);
    bool current = false;
    for (const FrameTimes::Placed& item : placed) {
        AVFrame* next = item.held ? pipeline.held.get() : frame;
        current = current || !item.held;
        next->pts = av_rescale_q(item.pts, placeBase, streamBase);
        const bool more = pushFrame(pipeline, next, error);
        if (item.held) {
            av_frame_unref(next);
        }
        if (!more) {
            return false;
        }
    }
    if (!current) {
        av_frame_move_ref(pipeline.held.get(), frame);
    }
    return true;
}

bool Transcoder::releaseHeldFrame(Pipeline& pipeline, std::string& error) {
    const auto item = pipeline.times->finish();
    if (!item || pipeline.inputClosed) {
        return true;
    }
    // Placed like every other frame, in the placing time base (samples, for sound).
    pipeline.held->pts =
        av_rescale_q(item->pts, pipeline.placeTimeBase, pipeline.inputStream->time_base);
    const bool more = pushFrame(pipeline, pipeline.held.get(), error);
    av_frame_unref(pipeline.held.get());
    return more || error.empty();
}

// Fits the frame to the chain and pushes it. Returns false when the chain wants no more
// input, with `error` set when that is a failure.
bool Transcoder::pushFrame(Pipeline& pipeline, AVFrame* frame, std::string& error) {
    const std::int64_t pts = frame->pts;
    pipeline.nextPts = pts + std::max<std::int64_t>(1, frameLength(pipeline, frame));
    const bool pastRange = pts >= pipeline.endPts;

    AVFrame* fitted = frame;
    int ret = pipeline.type == AVMEDIA_TYPE_VIDEO ? pipeline.videoFitter->fit(fitted)
                                                  : pipeline.audioFitter->fit(fitted);
    if (ret < 0) {
        error = std::string("Unable to convert a ") + kindName(pipeline) +
                " frame to the stream's first format: " + rewordFailureWords(avErrorText(ret));
        return false;
    }
    if (ret == 0) {
        ret = pipeline.filters->push(fitted);
        if (ret == AVERROR_EOF) {
            pipeline.inputClosed = true;
            return false;
        }
        if (ret < 0) {
            error = std::string("Error while filtering ") + kindName(pipeline) + ": " +
                    rewordFailureWords(avErrorText(ret));
            return false;
        }
    }
    if (!drainFilters(pipeline, error)) {
        return false;
    }
    // A frame past the end of the range tells the chain where its last frame ends; everything
    // after it would be cut away.
    if (pastRange) {
        closeInput(pipeline, error);
        return false;
    }
    return true;
}

bool Transcoder::closeInput(Pipeline& pipeline, std::string& error) {
    if (pipeline.inputClosed) {
        return true;
    }
    pipeline.inputClosed = true;
    const int ret = pipeline.filters->close(pipeline.nextPts);
    if (ret < 0 && ret != AVERROR_EOF) {
        error = std::string("Error while ending the ") + kindName(pipeline) +
                " filters: " + rewordFailureWords(avErrorText(ret));
        return false;
    }
    return drainFilters(pipeline, error);
}

bool Transcoder::drainFilters(Pipeline& pipeline, std::string& error) {
    AVFrame* frame = pipeline.filtered.get();
    while (!pipeline.sinkEnded) {
        const int ret = pipeline.filters->pull(frame);
        if (ret == AVERROR(EAGAIN)) {
            return true;
        }
        if (ret == AVERROR_EOF) {
            pipeline.sinkEnded = true;
            pipeline.inputClosed = true;
            return true;
        }
        if (ret < 0) {
            error = std::string("Error while filtering ") + kindName(pipeline) + ": " +
                    rewordFailureWords(avErrorText(ret));
            return false;
        }
        if (!pipeline.encodesApart()) {
            const bool ok = encode(pipeline, frame, error);
            av_frame_unref(frame);
            if (!ok) {
                return false;
            }
            continue;
        }
        av::FramePtr item(av_frame_alloc());
        if (!item) {
            av_frame_unref(frame);
            error = "Unable to allocate a frame: out of memory";
            return false;
        }
        av_frame_move_ref(item.get(), frame);
        if (!pipeline.frames.push(std::move(item))) {
            // The encoding thread gave up, or the job was stopped; that failure is the one told.
            error = StoppedLine;
            return false;
        }
    }
    return true;
}

bool Transcoder::encode(Pipeline& pipeline, AVFrame* frame, std::string& error) {
    if (stopRequested || failed_) {
        error = StoppedLine;
        return false;
    }
    AVCodecContext* encoder = pipeline.encoder.get();
    if (frame != nullptr) {
        frame->pict_type = AV_PICTURE_TYPE_NONE; // the encoder chooses its own key frames
        const double length = pipeline.type == AVMEDIA_TYPE_VIDEO
                                  ? av_q2d(av_inv_q(encoder->framerate))
                                  : static_cast<double>(frame->nb_samples) / frame->sample_rate;
        const double end = frame->pts * av_q2d(encoder->time_base) + length;
        if (end > pipeline.outputSeconds) {
            pipeline.outputSeconds = end; // only the thread that encodes writes it
        }
        ++pipeline.framesEncoded;
        if (pipeline.rateGuard && pipeline.rateGuard->leaveOut(end)) {
            return true;
        }
    }
    int ret = avcodec_send_frame(encoder, frame);
    if (ret < 0 && ret != AVERROR_EOF) {
        error = std::string("Error while encoding ") + kindName(pipeline) + ": " +
                rewordFailureWords(avErrorText(ret));
        return false;
    }
    AVPacket* packet = pipeline.encoded.get();
    while ((ret = avcodec_receive_packet(encoder, packet)) >= 0) {
        if (pipeline.rateGuard) {
            pipeline.rateGuard->spent(std::int64_t{packet->size} * 8);
        }
        ret = output_->write(packet, pipeline.outputIndex, encoder->time_base);
        if (ret < 0) {
            error = stopRequested ? StoppedLine
                                  : output_->failureText("Unable to write to the output file", ret);
            return false;
        }
    }
    if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
        error = std::string("Error while encoding ") + kindName(pipeline) + ": " +
                rewordFailureWords(avErrorText(ret));
        return false;
    }
    return true;
}

void Transcoder::noteRepeatedPictures() const {
    for (const auto& pipeline : pipelines_) {
        if (pipeline->rateGuard && pipeline->rateGuard->leftOut() > 0) {
            console::info("note: " + std::to_string(pipeline->rateGuard->leftOut()) + " of " +
                          std::to_string(pipeline->framesEncoded) +
                          " pictures left out, the one before staying on screen, to keep the "
                          "picture within the player's " +
                          std::to_string(pipeline->rateGuard->limit() / 1000) + " kb/s");
        }
    }
}

void Transcoder::reportProgress(bool final) {
    // Called from the reading and the writing threads: one report at a time, and a thread
    // that finds another reporting leaves it to that one.
    std::unique_lock<std::mutex> lock(progressMutex_, std::defer_lock);
    if (final) {
        lock.lock();
    } else if (!lock.try_lock()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!final && now - lastReport_ < ProgressInterval) {
        return;
    }
    lastReport_ = now;
    ProgressFigures figures;
    for (const auto& pipeline : pipelines_) {
        figures.seconds = std::max(figures.seconds, pipeline->outputSeconds.load());
        if (pipeline->type == AVMEDIA_TYPE_VIDEO) {
            figures.frames = pipeline->framesEncoded;
        }
    }
    const double wall = std::chrono::duration<double>(now - started_).count();
    figures.framesPerSecond = wall > 0.0 ? static_cast<double>(figures.frames) / wall : 0.0;
    figures.speed = wall > 0.0 ? figures.seconds / wall : 0.0;
    figures.bytes =
        final ? output_->streamBytes(AVMEDIA_TYPE_VIDEO) + output_->streamBytes(AVMEDIA_TYPE_AUDIO)
              : output_->bytesWritten();
    console::progress(progressLine(figures));
}

bool Transcoder::finish(std::string& error) {
    std::int64_t frames = 0;
    for (const auto& pipeline : pipelines_) {
        frames += pipeline->framesEncoded;
    }
    if (frames == 0) {
        error = "Unable to convert: the input holds no picture or sound in the requested range";
        return false;
    }
    if (!checkPicture(error)) {
        return false;
    }
    if (!output_->finish(error)) {
        if (stopRequested) {
            error = StoppedLine;
        }
        return false;
    }
    reportProgress(true);
    console::endProgress();
    if (stopRequested) {
        error = StoppedLine;
        return false;
    }
    noteRepeatedPictures();
    SummaryFigures summary;
    summary.videoBytes = output_->streamBytes(AVMEDIA_TYPE_VIDEO);
    summary.audioBytes = output_->streamBytes(AVMEDIA_TYPE_AUDIO);
    summary.headerBytes = output_->headerBytes();
    summary.fileBytes = output_->fileBytes();
    if (!output_->publish(error)) {
        return false;
    }
    console::info(publishedNote(output_->publishMilliseconds()));
    // The one line that names a path on success; the caller reads it as it stands.
    console::exact(outputFileLine(output_->publishedPath()));
    if (!checkLength(error)) {
        return false; // the published file stays: it is whole, and all the input holds
    }
    console::info("Carried: " + carried_);
    if (options_.copy) {
        console::info(streamsLine(copyPlan_.picture, copyPlan_.sound));
    }
    console::info(summaryLine(summary));
    return true;
}

// A file whose video gave no picture at all (damaged headers, another codec than announced)
// would be sound only: not what the user converts a video for.
bool Transcoder::checkPicture(std::string& error) const {
    for (const auto& pipeline : pipelines_) {
        if (pipeline->type == AVMEDIA_TYPE_VIDEO && pipeline->framesEncoded == 0) {
            error = "Unable to convert the video: no picture of it could be decoded in the "
                    "requested range";
            return false;
        }
    }
    return true;
}

// An input that ends more than a second short of the range asked for (a download cut short)
// fails the run, so that the user sees it, although the part converted is published.
bool Transcoder::checkLength(std::string& error) const {
    if (!inputEnded_ || !options_.durationSeconds || output_->isImage()) {
        return true;
    }
    double reached = 0.0;
    for (const auto& pipeline : pipelines_) {
        reached = std::max(reached, pipeline->outputSeconds.load());
    }
    const double asked = *options_.durationSeconds;
    if (asked - reached <= EndedEarlySeconds) {
        return true;
    }
    error = endedEarlyLine(reached, asked);
    return false;
}

} // namespace quodec
