#pragma once

// One job from start to end, in the order of the classic transcoding example: open the input,
// set up the streams and the output, then read, decode, filter, encode and write until the
// requested range is done, and flush everything. The reading happens on the calling thread;
// each stream is decoded and filtered on a worker thread of its own, and the picture encoded on
// one more, so the next picture is decoded while this one is encoded and the sound's encoder
// works beside the picture's.

#include "copy_plan.h"
#include "input_file.h"
#include "options.h"
#include "output_file.h"
#include "pipeline.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quodec {

class Transcoder final {
public:
    explicit Transcoder(Options options);
    ~Transcoder();
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    // Runs the job and prints every line of it; returns the exit code.
    int run();

    // Asks a running job to stop (from a signal handler): it then fails and removes its output.
    static void requestStop();

private:
    bool prepare(std::string& error);
    bool convert(std::string& error);
    bool finish(std::string& error);
    void noteRepeatedPictures() const;
    bool checkPicture(std::string& error) const;
    bool checkLength(std::string& error) const;

    // Reading thread.
    void readPackets();
    Pipeline* pipelineFor(int inputIndex);
    bool allInputsClosed() const;
    // Any thread; at most one line per interval unless `final`.
    void reportProgress(bool final);
    void joinWorkers();

    // Worker threads.
    void runPipeline(Pipeline& pipeline);
    bool decode(Pipeline& pipeline, const AVPacket* packet, std::string& error);
    bool placeFrame(Pipeline& pipeline, AVFrame* frame, std::string& error);
    bool releaseHeldFrame(Pipeline& pipeline, std::string& error);
    bool pushFrame(Pipeline& pipeline, AVFrame* frame, std::string& error);
    bool closeInput(Pipeline& pipeline, std::string& error);
    bool drainFilters(Pipeline& pipeline, std::string& error);

    // Encoding threads.
    void runEncoder(Pipeline& pipeline);
    bool encode(Pipeline& pipeline, AVFrame* frame, std::string& error);

    // Either: records the first failure and stops every thread.
    void fail(const std::string& error);

    Options options_;
    std::unique_ptr<InputFile> input_;
    std::unique_ptr<OutputFile> output_;
    std::vector<std::unique_ptr<Pipeline>> pipelines_;
    std::string carried_; // what the input's own tags and cue points gave the output
    CopyPlan copyPlan_;   // with -copy: what each stream gets
    std::atomic<int> decodeProblems_{0};
    std::atomic<bool> failed_{false};
    bool inputEnded_ = false; // reading reached the end of the input before the range did
    std::mutex failureMutex_;
    std::string failure_;
    std::chrono::steady_clock::time_point started_;
    std::mutex progressMutex_; // guards lastReport_ and keeps reports whole
    std::chrono::steady_clock::time_point lastReport_;
};

} // namespace quodec
