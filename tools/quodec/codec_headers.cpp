/*
 * Turns a stream's raw codec set-up bytes into a few plain values, or into an empty optional when
 * they do not parse. The H.264 path checks the record's framing, copies the first parameter set
 * without its escape bytes and walks that copy bit by bit; the AAC path reads its bits straight
 * from the input. Both use one bit reader whose failure flag sticks, so fields are read in stream
 * order without a test after each, and the flag is checked before a result is returned.
 */
#include "codec_headers.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace quodec {

namespace {

// Reads bits MSB first; a read past the end sets `failed` and gives 0, so a parse runs to its
// end and is refused once.
class BitReader final {
public:
    BitReader(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size) {}

    // A count of 0 consumes nothing and gives 0, which ue() relies on for the code made of a
    // single 1 bit. The result holds 32 bits, so a larger count would push the first ones out.
    std::uint32_t bits(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (position_ >= size_ * 8) {
                failed_ = true;
                return 0;
            }
            const std::uint8_t byte = data_[position_ / 8];
            value = (value << 1) | ((byte >> (7 - position_ % 8)) & 1u);
            ++position_;
        }
        return value;
    }
    bool flag() { return bits(1) != 0; }
    // Exp-Golomb; more than 31 leading zeros is no value a sequence header holds.
    std::uint32_t ue() {
        // The loop eats the zeros and the 1 that ends them; as many bits again follow. 00101 has
        // two zeros, so (4 - 1) + 1 gives 4.
        int zeros = 0;
        while (!failed_ && bits(1) == 0) {
            if (++zeros > 31) {
                failed_ = true;
                return 0;
            }
        }
        if (failed_) {
            return 0;
        }
        // With 31 zeros the largest result is 2^32 - 2, so it fits 32 bits and a caller can add 1
        // without wrapping to 0.
        return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + bits(zeros));
    }
    std::int32_t se() {
        // Odd codes are positive, even ones zero or negative: 1, 2, 3, 4 give 1, -1, 2, -2.
        const std::uint32_t code = ue();
        return (code & 1u) != 0 ? static_cast<std::int32_t>((code + 1) / 2)
                                : -static_cast<std::int32_t>(code / 2);
    }
    bool failed() const { return failed_; }
    void refuse() { failed_ = true; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// The values are thrown away, but the list has to be walked because its length in bits depends on
// them: once next is 0 no more steps are read and the rest repeats last. A first step of -8 gives
// (8 - 8 + 256) % 256 = 0 and ends the reading at once.
void skipScalingList(BitReader& reader, int size) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !reader.failed(); ++j) {
        if (next != 0) {
            // A step outside -128..127 is no scaling list, and would overflow the sum.
            const std::int32_t delta = reader.se();
            if (delta < -128 || delta > 127) {
                reader.refuse();
                return;
            }
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

// Profiles whose parameter set carries the chroma format, bit depth and scaling list fields. A
// wrong answer here puts every later field, the picture size included, at the wrong bit.
bool highProfile(int profile) {
    switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
        return true;
    default:
        return false;
    }
}

std::optional<H264Sequence> readSps(const std::vector<std::uint8_t>& rbsp) {
    BitReader r(rbsp.data(), rbsp.size());
    if ((r.bits(8) & 0x1f) != 7) {
        return std::nullopt; // not a sequence parameter set
    }
    H264Sequence sps;
    sps.profile = static_cast<int>(r.bits(8));
    const std::uint32_t constraints = r.bits(8);
    sps.constrained = (constraints & 0x40) != 0;
    sps.level = static_cast<int>(r.bits(8));
    if (r.ue() > 31) {
        return std::nullopt;
    }
    if (highProfile(sps.profile)) {
        sps.chromaFormat = static_cast<int>(r.ue());
        if (sps.chromaFormat > 3) {
            return std::nullopt;
        }
        if (sps.chromaFormat == 3) {
            r.flag(); // separate colour planes
        }
        const std::uint32_t depthAbove8 = r.ue();
        if (depthAbove8 > 6) {
            return std::nullopt; // 14 bits is the deepest picture the format knows
        }
        sps.bitDepth = static_cast<int>(depthAbove8) + 8;
        r.ue(); // chroma bit depth
        r.flag();
        if (r.flag()) {
            const int lists = sps.chromaFormat == 3 ? 12 : 8;
            for (int i = 0; i < lists && !r.failed(); ++i) {
                if (r.flag()) {
                    skipScalingList(r, i < 6 ? 16 : 64);
                }
            }
        }
    }
    r.ue(); // log2_max_frame_num_minus4
    const std::uint32_t orderType = r.ue();
    if (orderType == 0) {
        r.ue();
    } else if (orderType == 1) {
        r.flag();
        r.se();
        r.se();
        const std::uint32_t cycle = r.ue();
        if (cycle > 255) {
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < cycle && !r.failed(); ++i) {
            r.se();
        }
    } else if (orderType != 2) {
        return std::nullopt;
    }
    // Capped before the cast, so a huge code cannot turn into a negative count.
    sps.referenceFrames = static_cast<int>(std::min<std::uint32_t>(r.ue(), 255));
    r.flag(); // gaps in frame numbers allowed
    const std::uint32_t widthMbs = r.ue() + 1;
    const std::uint32_t heightUnits = r.ue() + 1;
    const bool framesOnly = r.flag();
    if (!framesOnly) {
        r.flag(); // adaptive frame/field
    }
    r.flag(); // direct 8x8 inference
    std::uint32_t crop[4] = {0, 0, 0, 0};
    if (r.flag()) {
        for (auto& edge : crop) {
            edge = r.ue();
        }
    }
    // A crop past the picture's own size is no picture; checked before any product of them.
    constexpr std::uint32_t MaxCrop = 1024 * 16;
    if (r.failed() || widthMbs > 1024 || heightUnits > 1024 ||
        std::any_of(std::begin(crop), std::end(crop),
                    [](std::uint32_t edge) { return edge > MaxCrop; })) {
        return std::nullopt;
    }
    // Crop edges count chroma samples, and twice as many lines when fields are allowed. For 4:2:0
    // frames, 68 units with a bottom crop of 4 give 68 * 16 - 2 * 4 = 1080 lines; with fields, 34
    // units and a crop of 2 give 34 * 32 - 4 * 2 = 1080.
    const int cropX = sps.chromaFormat == 1 || sps.chromaFormat == 2 ? 2 : 1;
    const int cropY = (sps.chromaFormat == 1 ? 2 : 1) * (framesOnly ? 1 : 2);
    sps.width = static_cast<int>(widthMbs * 16) - cropX * static_cast<int>(crop[0] + crop[1]);
    sps.height = static_cast<int>(heightUnits * 16 * (framesOnly ? 1 : 2)) -
                 cropY * static_cast<int>(crop[2] + crop[3]);
    if (sps.width <= 0 || sps.height <= 0) {
        return std::nullopt;
    }
    return sps;
}

} // namespace

std::optional<H264Sequence> readAvcConfig(const std::uint8_t* data, std::size_t size) {
    // version, profile, compatibility, level, length size, count of sequence parameter sets
    if (data == nullptr || size < 8 || data[0] != 1 || (data[5] & 0x1f) == 0) {
        return std::nullopt;
    }
    const std::size_t length = (std::size_t{data[6]} << 8) | data[7];
    if (length == 0 || 8 + length > size) {
        return std::nullopt;
    }
    // The payload without its emulation prevention bytes (00 00 03).
    std::vector<std::uint8_t> rbsp;
    rbsp.reserve(length);
    int zeros = 0;
    for (std::size_t i = 8; i < 8 + length; ++i) {
        // Left in, the extra byte would shift every later field by eight bits. Only the 3 is
        // dropped: 00 00 03 01 becomes 00 00 01.
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(data[i]);
    }
    return readSps(rbsp);
}

std::optional<AacConfig> readAacConfig(const std::uint8_t* data, std::size_t size) {
    static constexpr int Rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};
    if (data == nullptr || size < 2) {
        return std::nullopt;
    }
    // The bytes 12 10 (hex) start with 00010 0100 0010: object type 2, rate index 4 for 44100 Hz,
    // 2 channels.
    BitReader r(data, size);
    AacConfig config;
    config.objectType = static_cast<int>(r.bits(5));
    if (config.objectType == 31) {
        config.objectType = 32 + static_cast<int>(r.bits(6));
    }
    const std::uint32_t rateIndex = r.bits(4);
    // Index 15 means the rate itself follows in 24 bits; 13 and 14 have no entry in the table and
    // are refused.
    if (rateIndex == 15) {
        config.sampleRate = static_cast<int>(r.bits(24));
    } else if (rateIndex < sizeof Rates / sizeof Rates[0]) {
        config.sampleRate = Rates[rateIndex];
    } else {
        return std::nullopt;
    }
    config.channels = static_cast<int>(r.bits(4));
    // Value 7 means eight channels (7.1); smaller values are the count itself, and 0 is passed on
    // as it is.
    if (config.channels == 7) {
        config.channels = 8;
    } else if (config.channels > 7) {
        return std::nullopt;
    }
    if (r.failed() || config.objectType == 0 || config.sampleRate <= 0) {
        return std::nullopt;
    }
    return config;
}

} // namespace quodec
