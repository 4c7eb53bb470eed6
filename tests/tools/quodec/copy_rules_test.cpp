// The rules by which a stream is copied: every limit of the job on its own, each reason told
// in one phrase; and the readers of the codec set-ups they stand on.

#include "codec_headers.h"
#include "copy_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace quodec;

namespace {

// Profile 66 with the constrained flag is Constrained Baseline, and the level is stored times ten,
// so 30 is level 3.0. Clearing the flag alone is enough to have the stream refused in the cases
// below.
H264Sequence baselineSequence() {
    H264Sequence sps;
    sps.profile = 66;
    sps.constrained = true;
    sps.level = 30;
    sps.referenceFrames = 1;
    sps.width = 320;
    sps.height = 240;
    return sps;
}

// A picture within all the limits of ipodJob(). The facts not set here keep their defaults, and
// those must count as fitting, because the first case changes nothing and expects a copy.
PictureFacts fittingPicture() {
    PictureFacts facts;
    facts.codecName = "H.264";
    facts.h264 = true;
    facts.sequence = baselineSequence();
    facts.size = FrameSize{320, 240};
    facts.frameRate = Rational{25, 1};
    facts.bitRate = 500000;
    return facts;
}

// Profile, level, reference frames, largest size and highest frame rate are not set, so the cases
// that go beyond them test the defaults of PictureJob.
PictureJob ipodJob() {
    PictureJob job;
    job.h264 = true;
    job.size = FrameSize{320, 240};
    job.maxBitRate = 768000;
    return job;
}

// Each case starts from a fitting picture and job and spoils one property, so the phrase shows
// which rule refused the copy.
TEST(CopyRules, PictureIsCopiedOnlyWithinEveryLimitOfTheJob) {
    struct Case {
        const char* phrase;
        std::function<void(PictureFacts&, PictureJob&)> change;
    };
    const std::vector<Case> cases = {
        {"copied", [](PictureFacts&, PictureJob&) {}},
        {"copied", [](PictureFacts&, PictureJob& j) { j.size.reset(); }},
        {"copied",
         [](PictureFacts& f, PictureJob& j) {
             j.frameRate = Rational{25, 1};
             // The source's 2997/100 = 29.97 and the asked 30000/1001 = 29.97003 are not equal as
             // fractions, yet they must count as the same rate.
             f.frameRate = Rational{2997, 100};
             j.frameRate = Rational{30000, 1001};
         }},
        {"encoded: another codec asked", [](PictureFacts&, PictureJob& j) { j.h264 = false; }},
        {"encoded: VP6",
         [](PictureFacts& f, PictureJob&) {
             f.h264 = false;
             f.codecName = "VP6";
         }},
        {"encoded: Main profile", [](PictureFacts& f, PictureJob&) { f.sequence->profile = 77; }},
        {"encoded: Baseline profile",
         [](PictureFacts& f, PictureJob&) { f.sequence->constrained = false; }},
        {"encoded: level 3.1", [](PictureFacts& f, PictureJob&) { f.sequence->level = 31; }},
        {"encoded: 3 reference frames",
         [](PictureFacts& f, PictureJob&) { f.sequence->referenceFrames = 3; }},
        {"encoded: 4:4:4 colour",
         [](PictureFacts& f, PictureJob&) {
             // Profile 244 is outside the job's limit too, so this case also fixes the order of
             // the rules: the colour format is reported ahead of the profile.
             f.sequence->profile = 244;
             f.sequence->chromaFormat = 3;
         }},
        {"encoded: 2 sequence headers", [](PictureFacts& f, PictureJob&) { f.setups = 2; }},
        {"encoded: time stamps out of order",
         [](PictureFacts& f, PictureJob&) { f.forward = false; }},
        {"encoded: trim not on a key picture",
         [](PictureFacts& f, PictureJob&) { f.startOnKey = false; }},
        {"encoded: starts without a key picture",
         [](PictureFacts& f, PictureJob&) { f.startsOnKey = false; }},
        {"encoded: crop, bars or aspect asked",
         [](PictureFacts&, PictureJob& j) { j.reshaped = true; }},
        {"encoded: size 320x240 to 320x180",
         [](PictureFacts&, PictureJob& j) {
             // The job asks for a size other than the source's, so the phrase gives both. In the
             // next case no size is asked for and the picture is simply too large, so the phrase
             // gives only its own.
             j.size = FrameSize{320, 180};
         }},
        {"encoded: size 1280x720",
         [](PictureFacts& f, PictureJob& j) {
             j.size.reset();
             f.size = FrameSize{1280, 720};
         }},
        {"encoded: frame rate",
         [](PictureFacts&, PictureJob& j) {
             j.frameRate = Rational{15, 1};
         }},
        {"encoded: frame rate",
         [](PictureFacts& f, PictureJob&) {
             // No rate is asked for here. 50 frames per second are refused by the job's upper
             // limit, under the same phrase as a mismatch with an asked rate.
             f.frameRate = Rational{50, 1};
         }},
        {"encoded: bit rate 900 kbit/s", [](PictureFacts& f, PictureJob&) { f.bitRate = 900000; }},
    };
    for (const Case& c : cases) {
        // Facts and job are built anew for each case, so one case's change cannot leak into the
        // next.
        PictureFacts facts = fittingPicture();
        PictureJob job = ipodJob();
        c.change(facts, job);
        const CopyVerdict verdict = decidePictureCopy(facts, job);
        EXPECT_EQ(verdict.phrase, c.phrase);
        // The flag and the text must agree in both directions: a stream is copied exactly when the
        // phrase says so.
        EXPECT_EQ(verdict.copy, verdict.phrase == "copied");
    }
    // Today's players: High profile at level 4.1, B-pictures and reference frames within it.
    PictureFacts high = fittingPicture();
    high.sequence->profile = 100;
    high.sequence->level = 41;
    high.sequence->referenceFrames = 4;
    high.size = FrameSize{1920, 1080};
    PictureJob today;
    today.h264 = true;
    today.maxProfile = 100;
    today.maxLevel = 41;
    // Zero lifts the limit here, as 0.0 does for the frame rate below; otherwise four reference
    // frames and 25 frames per second would be refused. Profile, level and size sit exactly on
    // their limits, which must still pass.
    today.maxReferenceFrames = 0;
    today.maxSize = FrameSize{1920, 1080};
    today.maxFrameRate = 0.0;
    EXPECT_TRUE(decidePictureCopy(high, today).copy);
    // The profile number stays at 100, within the limit, so the bit depth has to be checked on its
    // own.
    high.sequence->bitDepth = 10;
    EXPECT_EQ(decidePictureCopy(high, today).phrase, "encoded: 10-bit picture");
}

TEST(CopyRules, SoundIsCopiedOnlyAsAacLcOfTheAskedForm) {
    struct Case {
        const char* phrase;
        std::function<void(SoundFacts&, SoundJob&)> change;
    };
    // HE-AAC has to be recognised in two ways: by object type 5 in the set-up, or by a stream rate
    // of 44100 Hz over a set-up that says 22050, the doubling that spectral band replication
    // brings without announcing it.
    const std::vector<Case> cases = {
        {"copied", [](SoundFacts&, SoundJob&) {}},
        {"copied",
         [](SoundFacts& f, SoundJob&) {
             f.channels = 1;
             f.config->channels = 1;
         }},
        {"encoded: MP3",
         [](SoundFacts& f, SoundJob&) {
             f.aac = false;
             f.codecName = "MP3";
         }},
        {"encoded: another codec asked", [](SoundFacts&, SoundJob& j) { j.aac = false; }},
        {"encoded: HE-AAC", [](SoundFacts& f, SoundJob&) { f.config->objectType = 5; }},
        {"encoded: HE-AAC", [](SoundFacts& f, SoundJob&) { f.sampleRate = 44100; }},
        {"encoded: 2 sequence headers", [](SoundFacts& f, SoundJob&) { f.setups = 2; }},
        {"encoded: sample rate 22050 Hz", [](SoundFacts&, SoundJob& j) { j.sampleRate = 44100; }},
        {"encoded: 2 channels", [](SoundFacts&, SoundJob& j) { j.channels = 1; }},
        {"encoded: volume 150%", [](SoundFacts&, SoundJob& j) { j.volumePercent = 150; }},
        {"encoded: bit rate 96 kbit/s", [](SoundFacts&, SoundJob& j) { j.maxBitRate = 64000; }},
    };
    for (const Case& c : cases) {
        SoundFacts facts;
        facts.codecName = "AAC";
        facts.aac = true;
        // Object type 2 is AAC-LC, followed by the sample rate and the channel count. They agree
        // with the stream facts set below, as a copy requires.
        facts.config = AacConfig{2, 22050, 2};
        facts.sampleRate = 22050;
        facts.channels = 2;
        facts.bitRate = 96000;
        // Sample rate and channels are left unset, which accepts whatever the source has: the mono
        // case is copied too. The refusals over rate and channels arise only once the job asks for
        // a value.
        SoundJob job;
        job.aac = true;
        job.maxBitRate = 128000;
        c.change(facts, job);
        EXPECT_EQ(decideSoundCopy(facts, job).phrase, c.phrase);
    }
}

// An absent stream is left out together with its separator, and the verdict's phrase is passed on
// word for word. The line does not look at which phrase belongs to which kind of stream.
TEST(CopyRules, StreamsLineNamesEachStreamPresent) {
    const CopyVerdict copied{true, "copied"};
    const CopyVerdict mp3{false, "encoded: MP3"};
    EXPECT_EQ(streamsLine(copied, mp3), "Streams: picture copied; sound encoded: MP3");
    EXPECT_EQ(streamsLine(std::nullopt, copied), "Streams: sound copied");
    EXPECT_EQ(streamsLine(mp3, std::nullopt), "Streams: picture encoded: MP3");
}

TEST(CodecHeaders, ReadsTheSequenceParametersOfAnAvcRecord) {
    // x264's medium preset: High, level 3.0, 4:2:0, 8 bits, 320x240.
    const std::vector<std::uint8_t> high = {
        0x01, 0x64, 0x00, 0x1e, 0xff, 0xe1, 0x00, 0x19, 0x67, 0x64, 0x00, 0x1e,
        0xac, 0xd9, 0x41, 0x41, 0xfb, 0x01, 0x10, 0x00, 0x00, 0x03, 0x00, 0x10,
        0x00, 0x00, 0x03, 0x03, 0x20, 0xf1, 0x62, 0xd9, 0x60, 0x01, 0x00, 0x06,
        0x68, 0xeb, 0xe3, 0xcb, 0x22, 0xc0, 0xfd, 0xf8, 0xf8, 0x00};
    const auto sps = readAvcConfig(high.data(), high.size());
    ASSERT_TRUE(sps);
    EXPECT_EQ(sps->profile, 100);
    EXPECT_EQ(sps->level, 30);
    EXPECT_EQ(sps->chromaFormat, 1);
    EXPECT_EQ(sps->bitDepth, 8);
    EXPECT_EQ(sps->referenceFrames, 4); // with B-pyramid, x264 keeps four
    EXPECT_EQ(sps->width, 320);
    EXPECT_EQ(sps->height, 240);
    // Every cut of the record is refused or read, never read past.
    for (std::size_t size = 0; size < high.size(); ++size) {
        const auto cut = readAvcConfig(high.data(), size);
        // The parameter set starts after 8 bytes and is 0x19 = 25 bytes long, so anything shorter
        // than 33 bytes must be refused. From 33 on only the picture parameters are cut, and
        // either answer is allowed.
        EXPECT_TRUE(!cut || size >= 8 + 0x19);
    }
}

// Writes a sequence parameter set bit by bit and wraps it in an AVC record, with the
// emulation prevention bytes a real one carries.
class SequenceWriter {
public:
    // Appends the lowest count bits of the value, highest first: bits(5, 4) adds 0101. A count of
    // zero adds nothing, which ue() relies on.
    SequenceWriter& bits(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bits_.push_back(((value >> i) & 1u) != 0);
        }
        return *this;
    }
    // Writes an unsigned Exp-Golomb code: value + 1 in binary, preceded by one zero fewer than it
    // has digits. For 3 that is 4 = 100 with two zeros before it, 00100; for 0 it is a single 1.
    SequenceWriter& ue(std::uint32_t value) {
        // The sum is made in 64 bits, because adding 1 to the largest 32-bit value would wrap to
        // 0.
        const std::uint64_t code = std::uint64_t{value} + 1;
        int length = 0;
        while ((code >> (length + 1)) != 0) {
            ++length;
        }
        bits(0, length);
        for (int i = length; i >= 0; --i) {
            bits_.push_back(((code >> i) & 1u) != 0);
        }
        return *this;
    }
    // Packs the bits into bytes behind an 8-byte record header whose last two bytes, the length,
    // are filled in at the end. Bits missing from the last byte are taken as zero.
    std::vector<std::uint8_t> record() const {
        // version, profile, compatibility, level, length size, one set, its length
        std::vector<std::uint8_t> out = {0x01, 0x64, 0x00, 0x1e, 0xff, 0xe1, 0x00, 0x00};
        for (std::size_t i = 0; i < bits_.size(); i += 8) {
            std::uint8_t byte = 0;
            for (std::size_t j = 0; j < 8; ++j) {
                byte = static_cast<std::uint8_t>(byte << 1 |
                                                 (i + j < bits_.size() && bits_[i + j] ? 1 : 0));
            }
            const std::size_t n = out.size();
            // After two zero bytes, a byte of 3 or less needs a 3 put before it, so 00 00 01
            // becomes 00 00 03 01. Requiring n >= 10 keeps the two zero length bytes of the header
            // from being counted as part of the set.
            if (n >= 10 && out[n - 1] == 0 && out[n - 2] == 0 && byte <= 3) {
                out.push_back(3);
            }
            out.push_back(byte);
        }
        // The length is taken after packing because it must include the inserted bytes. It is
        // stored high byte first.
        const std::size_t length = out.size() - 8;
        out[6] = static_cast<std::uint8_t>(length >> 8);
        out[7] = static_cast<std::uint8_t>(length);
        return out;
    }

private:
    std::vector<bool> bits_;
};

TEST(CodecHeaders, RefusesValuesNoSequenceHeaderHolds) {
    // High profile up to its scaling lists: NAL type, profile, constraints, level, id, 4:2:0.
    const auto highStart = [] {
        // A new writer is returned on each call, so the two broken headers below share this start
        // without sharing bits.
        SequenceWriter w;
        w.bits(0x67, 8).bits(100, 8).bits(0, 8).bits(30, 8).ue(0).ue(1);
        return w;
    };
    // The code of the signed step 2^31 - 1, which would overflow a scaling list's running sum.
    constexpr std::uint32_t LargestStep = 0xfffffffd;
    // The fields are both bit depths at 8, no transform bypass, scaling lists present, the first
    // list present, then its first step. An odd code k stands for the signed value (k + 1) / 2,
    // here 0xfffffffe / 2 = 2^31 - 1.
    const std::vector<std::uint8_t> hugeScalingStep =
        highStart().ue(0).ue(0).bits(0, 1).bits(1, 1).bits(1, 1).ue(LargestStep).record();
    EXPECT_FALSE(readAvcConfig(hugeScalingStep.data(), hugeScalingStep.size()));
    // The field holds the bit depth less 8, so adding the 8 back to 0x7fffffff would overflow a
    // signed 32-bit number. The value has to be refused before that sum.
    const std::vector<std::uint8_t> hugeBitDepth = highStart().ue(0x7fffffff).record();
    EXPECT_FALSE(readAvcConfig(hugeBitDepth.data(), hugeBitDepth.size()));
}

TEST(CodecHeaders, ReadsTheAacObjectTypeRateAndChannels) {
    // For the SBR entry the rate expected is that of the core, not the doubled output rate. The
    // copy rule for HE-AAC compares the set-up's rate with the stream's, so the reader must not
    // report the doubled one here.
    const struct {
        std::vector<std::uint8_t> bytes;
        std::optional<AacConfig> expected;
    } cases[] = {
        {{0x12, 0x10}, AacConfig{2, 44100, 2}},       // AAC-LC 44.1 kHz stereo
        {{0x2b, 0x92, 0x08}, AacConfig{5, 22050, 2}}, // SBR over a 22.05 kHz core
        {{0xf8, 0x10}, std::nullopt},                 // cut short in an escaped type
        {{0x17, 0x80}, std::nullopt},                 // rate index 15 without its rate
        {{0x12}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto config = readAacConfig(c.bytes.data(), c.bytes.size());
        // Stops unless both sides have a value or both lack one, so the expected fields can be
        // read below whenever config holds something.
        ASSERT_EQ(config.has_value(), c.expected.has_value());
        if (config) {
            EXPECT_EQ(config->objectType, c.expected->objectType);
            EXPECT_EQ(config->sampleRate, c.expected->sampleRate);
            EXPECT_EQ(config->channels, c.expected->channels);
        }
    }
}

} // namespace
