#pragma once

// The few facts of a stream's codec set-up that decide whether it can be copied as it is: an
// H.264 stream's sequence parameters (from its avcC record) and an AAC stream's
// AudioSpecificConfig. Both come from the input file's bytes, so the readers check every length
// and give nothing for what does not parse.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quodec {

struct H264Sequence {
    int profile = 0;          // profile_idc: 66 Baseline, 77 Main, 100 High ...
    bool constrained = false; // constraint_set1: within the Baseline limits of every profile
    int level = 0;            // level_idc: 30 for 3.0, 41 for 4.1 ...
    int chromaFormat = 1;     // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int bitDepth = 8;         // of the luma samples
    int referenceFrames = 0;  // max_num_ref_frames
    int width = 0;            // coded size less the cropping
    int height = 0;
};

// Reads the first sequence parameter set of an avcC record.
std::optional<H264Sequence> readAvcConfig(const std::uint8_t* data, std::size_t size);

struct AacConfig {
    int objectType = 0; // 2 AAC-LC, 5 SBR (HE-AAC), 29 PS (HE-AAC v2) ...
    int sampleRate = 0; // of the core stream
    int channels = 0;   // 0 when the configuration element says
};

std::optional<AacConfig> readAacConfig(const std::uint8_t* data, std::size_t size);

} // namespace quodec
