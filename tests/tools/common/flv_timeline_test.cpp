// The FLV timeline read from tags: files built byte by byte, so each case shows one thing a
// real recording can do to its first or last tags.

#include "flv_timeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put24(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put32(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    put24(out, value);
}

// Writes FLV files tag by tag.
class FlvBuilder {
public:
    FlvBuilder() {
        const std::uint8_t header[] = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
        bytes.assign(std::begin(header), std::end(header));
    }

    FlvBuilder& tag(std::uint8_t type, std::uint32_t ms, const Bytes& data) {
        bytes.push_back(type);
        put24(bytes, static_cast<std::uint32_t>(data.size()));
        put24(bytes, ms & 0xffffff);
        bytes.push_back(static_cast<std::uint8_t>(ms >> 24));
        put24(bytes, 0);
        bytes.insert(bytes.end(), data.begin(), data.end());
        put32(bytes, static_cast<std::uint32_t>(data.size() + 11) + backPointerExtra);
        return *this;
    }
    FlvBuilder& metadata(double duration) {
        Bytes data{2, 0, 10};
        for (char c : std::string("onMetaData")) {
            data.push_back(static_cast<std::uint8_t>(c));
        }
        const std::uint8_t key[] = {8, 0, 0, 0, 1, 0, 8, 'd', 'u', 'r', 'a', 't', 'i', 'o', 'n', 0};
        data.insert(data.end(), std::begin(key), std::end(key));
        std::uint64_t bits = 0;
        std::memcpy(&bits, &duration, sizeof bits);
        for (int i = 0; i < 8; ++i) {
            data.push_back(static_cast<std::uint8_t>(bits >> (56 - 8 * i)));
        }
        const std::uint8_t end[] = {0, 0, 9};
        data.insert(data.end(), std::begin(end), std::end(end));
        return tag(18, 0, data);
    }
    // A Sorenson picture (codec 2) of `size` bytes.
    FlvBuilder& picture(std::uint32_t ms, bool key, std::size_t size = 200) {
        Bytes data(size, 0x55);
        data[0] = static_cast<std::uint8_t>((key ? 0x10 : 0x20) | 2);
        return tag(9, ms, data);
    }
    // An H.264 picture whose presentation comes `composition` ms after its decoding time.
    FlvBuilder& avcPicture(std::uint32_t ms, bool key, int composition) {
        Bytes data{static_cast<std::uint8_t>((key ? 0x10 : 0x20) | 7), 1};
        put24(data, static_cast<std::uint32_t>(composition) & 0xffffff);
        data.resize(100, 0x55);
        return tag(9, ms, data);
    }
    FlvBuilder& avcSetUp() { return tag(9, 0, Bytes{0x17, 0, 0, 0, 0, 1, 2, 3}); }
    // An MP3 frame.
    FlvBuilder& sound(std::uint32_t ms) { return tag(8, ms, Bytes(100, 0x2f)); }
    FlvBuilder& raw(const Bytes& junk) {
        bytes.insert(bytes.end(), junk.begin(), junk.end());
        return *this;
    }

    Bytes bytes;
    // Early media-server recordings repeat each tag's size plus 15 after it instead of plus 11.
    std::uint32_t backPointerExtra = 0;
};

class FlvTimelineTest : public ::testing::Test {
protected:
    std::string write(const Bytes& bytes) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path_;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    std::string path_ = testing::TempDir() + "flv_timeline_test.flv";
};

} // namespace

TEST_F(FlvTimelineTest, ReadsTheHeaderTheFirstKeyPictureAndTheLastPacketsOfEachStream) {
    FlvBuilder flv;
    flv.metadata(99999.0).avcSetUp();
    // A piece cut out of a recording: two pictures that need an earlier key frame first.
    flv.avcPicture(1000, false, 80).sound(1010).avcPicture(1040, false, 80).sound(1036);
    for (std::uint32_t ms = 1080; ms <= 3000; ms += 40) {
        flv.avcPicture(ms, ms % 400 == 80, 80);
    }
    for (std::uint32_t ms = 1062; ms <= 3050; ms += 26) {
        flv.sound(ms);
    }
    const auto timeline = media::readFlvTimeline(write(flv.bytes));
    ASSERT_TRUE(timeline.has_value());
    EXPECT_DOUBLE_EQ(timeline->headerDuration.value_or(-1), 99999.0);
    EXPECT_DOUBLE_EQ(timeline->firstPicture.value_or(-1), 1.080);
    EXPECT_DOUBLE_EQ(timeline->firstKeyPicture.value_or(-1), 1.360); // 1280 + 80
    EXPECT_DOUBLE_EQ(timeline->firstSound.value_or(-1), 1.010);      // kept, before the key
    EXPECT_EQ(timeline->backPointerExcess, 0u);
    ASSERT_TRUE(timeline->video.has_value());
    EXPECT_DOUBLE_EQ(timeline->video->last, 3.080);
    EXPECT_DOUBLE_EQ(timeline->video->step, 0.040);
    ASSERT_TRUE(timeline->audio.has_value());
    EXPECT_DOUBLE_EQ(timeline->audio->last, 3.038);
    EXPECT_DOUBLE_EQ(timeline->audio->step, 0.026);
}

TEST_F(FlvTimelineTest, FirstPictureIsTheEarliestShownSoTheKeyPictureNeverPrecedesIt) {
    // Found by the fuzzer: with time stamps that go back in file order, the first picture in
    // the file was reported after the key picture.
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, bool>> pictures; // time, key
        double firstPicture;
        double firstKey;
    };
    const Case cases[] = {
        {"key picture stamped before the picture ahead of it",
         {{80, false}, {40, true}},
         0.04,
         0.04},
        {"an earlier picture later in the file",
         {{1000, false}, {300, false}, {500, true}},
         0.3,
         0.5},
        {"growing stamps", {{200, false}, {240, false}, {280, true}}, 0.2, 0.28},
    };
    for (const Case& c : cases) {
        FlvBuilder flv;
        for (const auto& [ms, key] : c.pictures) {
            flv.picture(ms, key);
        }
        const auto timeline = media::readFlvTimeline(write(flv.bytes));
        ASSERT_TRUE(timeline) << c.what;
        EXPECT_DOUBLE_EQ(timeline->firstPicture.value_or(-1), c.firstPicture) << c.what;
        EXPECT_DOUBLE_EQ(timeline->firstKeyPicture.value_or(-1), c.firstKey) << c.what;
    }
}

TEST_F(FlvTimelineTest, FindsTheLastWholeTagsOfDamagedAndOddEnds) {
    const auto clip = [] {
        FlvBuilder flv;
        flv.picture(0, true);
        for (std::uint32_t ms = 40; ms <= 4000; ms += 40) {
            flv.picture(ms, false).sound(ms + 5);
        }
        return flv;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        double videoLast;
        double audioLast;
    };
    Bytes cutShort = clip().picture(4040, false).bytes;
    cutShort.resize(cutShort.size() - 50); // a download that stopped inside the last tag
    const Case cases[] = {
        {"cut short", cutShort, 4.000, 4.005},
        {"junk between tags", clip().raw(Bytes(333, 0x09)).picture(4040, false).sound(4045).bytes,
         4.040, 4.045},
        {"junk at the end", clip().raw(Bytes(1000, 0)).bytes, 4.000, 4.005},
        {"a last picture larger than the first window", clip().picture(4040, true, 3 << 20).bytes,
         4.040, 4.005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto timeline = media::readFlvTimeline(write(c.bytes));
        ASSERT_TRUE(timeline.has_value());
        EXPECT_FALSE(timeline->headerDuration.has_value());
        EXPECT_DOUBLE_EQ(timeline->firstKeyPicture.value_or(-1), 0.0);
        ASSERT_TRUE(timeline->video.has_value());
        EXPECT_DOUBLE_EQ(timeline->video->last, c.videoLast);
        ASSERT_TRUE(timeline->audio.has_value());
        EXPECT_DOUBLE_EQ(timeline->audio->last, c.audioLast);
    }
}

// Back-pointers that are all off by the same few bytes are a writer's habit: the file is read by
// its tags, head and tail alike. Back-pointers off here and there are damage, not a habit.
TEST_F(FlvTimelineTest, BackPointersOffByTheSameAmountAreReadByTheTags) {
    const auto clip = [](std::uint32_t extra) {
        FlvBuilder flv;
        flv.backPointerExtra = extra;
        flv.metadata(4.0).picture(0, true);
        for (std::uint32_t ms = 40; ms <= 4000; ms += 40) {
            flv.picture(ms, false).sound(ms + 5);
        }
        return flv.bytes;
    };
    const std::string file = write(clip(4));
    EXPECT_EQ(media::readFlvBackPointerExcess(file), 4u);
    const auto timeline = media::readFlvTimeline(file);
    ASSERT_TRUE(timeline.has_value());
    EXPECT_EQ(timeline->backPointerExcess, 4u);
    ASSERT_TRUE(timeline->video.has_value());
    EXPECT_DOUBLE_EQ(timeline->video->last, 4.000);
    ASSERT_TRUE(timeline->audio.has_value());
    EXPECT_DOUBLE_EQ(timeline->audio->last, 4.005);

    EXPECT_EQ(media::readFlvBackPointerExcess(write(clip(0))), 0u);
    Bytes mixed = clip(0);
    // Only the first tag's (the metadata's) back-pointer is off.
    const std::size_t metadataSize =
        std::size_t{mixed[14]} << 16 | std::size_t{mixed[15]} << 8 | mixed[16];
    mixed[13 + 11 + metadataSize + 3] += 4;
    EXPECT_EQ(media::readFlvBackPointerExcess(write(mixed)), 0u);
}

TEST_F(FlvTimelineTest, NothingForFilesThatAreNotFlv) {
    EXPECT_FALSE(media::readFlvTimeline(write(Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0})));
    EXPECT_FALSE(media::readFlvTimeline(write(Bytes{'F', 'L', 'V'})));
    EXPECT_FALSE(media::readFlvTimeline(path_ + ".missing"));
}
