#pragma once

// One job from start to end, in the order of the classic transcoding example: open the input,
// set up the streams and the output, then read, decode, filter, encode and write until the
// requested range is done, and flush everything.

#include "input_file.h"
#include "options.h"
#include "output_file.h"
#include "pipeline.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quodec {

class Transcoder final {
public:
    explicit Transcoder(Options options);

    // Runs the job and prints every line of it; returns the exit code.
    int run();

    // Asks a running job to stop (from a signal handler): it then fails and removes its output.
    static void requestStop();

private:
    bool prepare(std::string& error);
    bool convert(std::string& error);
    bool finish(std::string& error);

    Pipeline* pipelineFor(int inputIndex);
    bool decode(Pipeline& pipeline, const AVPacket* packet, std::string& error);
    bool pushFrame(Pipeline& pipeline, AVFrame* frame, std::string& error);
    bool closeInput(Pipeline& pipeline, std::string& error);
    bool drainFilters(Pipeline& pipeline, std::string& error);
    bool encode(Pipeline& pipeline, AVFrame* frame, std::string& error);
    bool allInputsClosed() const;
    void reportProgress(bool final);

    Options options_;
    std::unique_ptr<InputFile> input_;
    std::unique_ptr<OutputFile> output_;
    std::vector<std::unique_ptr<Pipeline>> pipelines_;
    av::FramePtr decoded_;
    av::FramePtr filtered_;
    av::PacketPtr encoded_;
    int decodeProblems_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastReport_;
};

} // namespace quodec
