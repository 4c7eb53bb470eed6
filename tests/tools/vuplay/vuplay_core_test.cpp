// The player's logic that needs neither a window nor a media file: command line, picture
// placement, the queues between its threads, the sound buffer and the clock.

#include "audio_buffer.h"
#include "geometry.h"
#include "launch_token.h"
#include "media_clock.h"
#include "options.h"
#include "sync_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace vuplay;
using namespace std::chrono_literals;

namespace {

// Takes the list by value and puts the token in front, because parseOptions accepts it only as the
// first argument.
std::vector<std::string> withToken(std::vector<std::string> rest) {
    rest.insert(rest.begin(), LaunchToken);
    return rest;
}

// A wait that a correct queue never needs: long enough not to flake, short enough to fail.
constexpr auto BlockedFor = 100ms;
// The upper bound for a wait that should end almost at once. Only a failing test spends this long.
constexpr auto Limit = 5s;

// Runs at the end of its scope: aborts a queue so that a thread a failed test left blocked
// on it ends, and the test does not hang in the future's destructor.
template <typename F>
class AtExit final {
public:
    // Declare the guard after the future it protects. Locals are destroyed in reverse order, so
    // the abort runs first and the future's destructor, which waits for its thread, can return.
    // Copying is deleted because a copy would run the function a second time.
    explicit AtExit(F f)
        : f_(std::move(f)) {}
    ~AtExit() { f_(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    F f_;
};

} // namespace

// Options may stand before or after the source and in any order. Those left out keep their
// defaults: start 0, width and height 0, trace off.
TEST(VuplayOptions, AcceptsTheCommandLinesItIsGiven) {
    struct Case {
        std::vector<std::string> args;
        double seconds;
        int width;
        int height;
        std::string source;
        bool trace;
    };
    const Case cases[] = {
        // As the application writes it, the path one argument with its blanks.
        {withToken({"-ss", "42", "-x", "320", "-y", "240", "/tmp/a clip.flv"}), 42, 320, 240,
         "/tmp/a clip.flv", false},
        {withToken({"-ss", "0", "-x", "320", "-y", "240", "clip.flv"}), 0, 320, 240, "clip.flv",
         false},
        {withToken({"clip.flv"}), 0, 0, 0, "clip.flv", false},
        {withToken({"clip.flv", "-y", "200", "-ss", "7.5", "-x", "100"}), 7.5, 100, 200, "clip.flv",
         false},
        {withToken({"--trace", "-ss", "3", "c.flv"}), 3, 0, 0, "c.flv", true},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parseOptions(c.args);
        SCOPED_TRACE(c.source);
        EXPECT_EQ(parsed.error, "");
        EXPECT_DOUBLE_EQ(parsed.options.startSeconds, c.seconds);
        EXPECT_EQ(parsed.options.width, c.width);
        EXPECT_EQ(parsed.options.height, c.height);
        EXPECT_EQ(parsed.options.source, c.source);
        EXPECT_EQ(parsed.options.trace, c.trace);
    }
}

TEST(VuplayOptions, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> args;
        std::string errorPart;
    };
    // The token counts only in first place, so "-ss 1", the token and a clip is still refused for
    // the token. "-1" after -ss is taken as its value and refused as seconds, not as an unknown
    // option. "1e400" is beyond the range of a double, and "4x" shows that a number followed by
    // other text is not accepted.
    const Case cases[] = {
        {{}, "launch token"},
        {{"clip.flv"}, "launch token"},
        {{"XYZ", "clip.flv"}, "launch token"},
        {{"-ss", "1", LaunchToken, "clip.flv"}, "launch token"},
        {withToken({}), "no source"},
        {withToken({"-ss", "1"}), "no source"},
        {withToken({"clip.flv", "-ss"}), "needs a value"},
        {withToken({"-ss", "abc", "clip.flv"}), "seconds"},
        {withToken({"-ss", "-1", "clip.flv"}), "seconds"},
        {withToken({"-ss", "1e400", "clip.flv"}), "seconds"},
        {withToken({"-ss", "4x", "clip.flv"}), "seconds"},
        {withToken({"-x", "0", "clip.flv"}), "size"},
        {withToken({"-y", "-240", "clip.flv"}), "size"},
        {withToken({"-x", "99999", "clip.flv"}), "size"},
        {withToken({"-x", "32.5", "clip.flv"}), "size"},
        {withToken({"-autoexit", "clip.flv"}), "unknown option"},
        {withToken({"a.flv", "b.flv"}), "more than one"},
        {withToken({""}), "empty"},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parseOptions(c.args);
        SCOPED_TRACE(c.errorPart);
        EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
    }
}

TEST(VuplayGeometry, KeepsThePicturesAspectWithBlackBars) {
    struct Case {
        int areaW, areaH, picW, picH;
        double sar;
        Rect expected;
    };
    // The picture is scaled to the largest size that fits, and the space left over is halved. For
    // 640x360 in 320x240 the scale is 0.5, giving 320x180; 60 rows remain, so y is 30. The pixel
    // shape widens the picture first: 352 * 12/11 is 384, and 384x288 is 4:3, which fills the
    // area. Likewise 720 * 64/45 is 1024, and 1024x576 is 16:9. In the last case the height would
    // be 0.01 and is raised to 1.
    const Case cases[] = {
        {320, 240, 320, 240, 1.0, {0, 0, 320, 240}},        // same shape: no bars
        {320, 240, 640, 480, 0.0, {0, 0, 320, 240}},        // unknown pixel shape counts as square
        {320, 240, 640, 360, 1.0, {0, 30, 320, 180}},       // wide picture: bars above and below
        {320, 240, 240, 320, 1.0, {70, 0, 180, 240}},       // tall picture: bars left and right
        {272, 232, 320, 240, 1.0, {0, 14, 272, 204}},       // the size inside the preview panel
        {320, 240, 352, 288, 12.0 / 11, {0, 0, 320, 240}},  // non-square pixels, 4:3 shown
        {320, 240, 720, 576, 64.0 / 45, {0, 30, 320, 180}}, // anamorphic 16:9
        {0, 240, 320, 240, 1.0, {0, 0, 0, 0}},
        {320, 240, 0, 0, 1.0, {0, 0, 0, 0}},
        {1, 1, 1000, 10, 1.0, {0, 0, 1, 1}}, // never less than a pixel
    };
    for (const Case& c : cases) {
        const Rect r = fitRect(c.areaW, c.areaH, c.picW, c.picH, c.sar);
        SCOPED_TRACE(testing::Message()
                     << c.picW << "x" << c.picH << " in " << c.areaW << "x" << c.areaH);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
    }
}

TEST(VuplaySyncQueue, BoundedPushWaitsForRoom) {
    SyncQueue<int> queue(2);
    ASSERT_TRUE(queue.push(1));
    ASSERT_TRUE(queue.push(2));
    // The async policy forces a thread of its own. A deferred task would run only in get(), and
    // wait_for would report deferred instead of a timeout.
    auto third = std::async(std::launch::async, [&] { return queue.push(3); });
    const AtExit release([&] { queue.abort(); });
    EXPECT_EQ(third.wait_for(BlockedFor), std::future_status::timeout) << "pushed past capacity";
    // Taking 1 out makes the room the blocked push is waiting for. Once that push has returned, 2
    // and 3 are in the queue, hence the size of 2.
    EXPECT_EQ(queue.pop(), 1);
    ASSERT_EQ(third.wait_for(Limit), std::future_status::ready);
    EXPECT_TRUE(third.get());
    EXPECT_EQ(queue.size(), 2u);
}

TEST(VuplaySyncQueue, FinishDrainsThenEnds) {
    SyncQueue<int> queue;
    // The second argument is the item's weight, which the queue adds up apart from the count: 100
    // + 50 is 150, and popping the first item leaves 50.
    queue.push(1, 100);
    queue.push(2, 50);
    EXPECT_EQ(queue.weight(), 150u);
    queue.finish();
    // finish() alone does not make the queue done; the items already in it must be taken out
    // first. After that pop() returns nullopt at once, where on an unfinished empty queue it would
    // wait.
    EXPECT_FALSE(queue.done());
    EXPECT_EQ(queue.pop(), 1);
    EXPECT_EQ(queue.weight(), 50u);
    EXPECT_EQ(queue.tryPop(), 2);
    EXPECT_TRUE(queue.done());
    EXPECT_EQ(queue.pop(), std::nullopt);
}

// Two queues are needed, because a producer blocks only on a full one and a consumer only on an
// empty one.
TEST(VuplaySyncQueue, AbortReleasesWaitingProducerAndConsumer) {
    SyncQueue<int> full(1);
    full.push(1);
    auto producer = std::async(std::launch::async, [&] { return full.push(2); });
    SyncQueue<int> empty(1);
    auto consumer = std::async(std::launch::async, [&] { return empty.pop(); });
    const AtExit release([&] {
        full.abort();
        empty.abort();
    });
    // Gives both threads time to reach their blocking calls, so that the aborts below have waiters
    // to release. The guard aborts both queues again at the end, so a repeated abort must do no
    // harm.
    std::this_thread::sleep_for(BlockedFor);
    full.abort();
    empty.abort();
    ASSERT_EQ(producer.wait_for(Limit), std::future_status::ready);
    ASSERT_EQ(consumer.wait_for(Limit), std::future_status::ready);
    EXPECT_FALSE(producer.get());
    EXPECT_EQ(consumer.get(), std::nullopt);
    // The item pushed at the start was never popped. The abort drops it, which is why the queue is
    // done and its weight is 0.
    EXPECT_TRUE(full.done());
    EXPECT_EQ(full.weight(), 0u);
}

// 250 frames of two 16-bit channels a second: 1000 bytes a second, 4 bytes a frame.
const AudioFormat TestFormat{250, 2};

// At 1000 bytes a second the first 100 bytes cover 2.0 to 2.1 s, exactly where the second chunk
// begins. A read of 160 bytes takes all of the first and 60 of the second and ends at 2.16 s. The
// 40 bytes left end at 2.2 s.
TEST(VuplayAudioBuffer, ReadsAcrossChunksAndTellsTheTimeReached) {
    AudioBuffer buffer(10000, TestFormat, 2.0);
    buffer.push(2.0, std::vector<std::uint8_t>(100, 1));
    buffer.push(2.1, std::vector<std::uint8_t>(100, 2));
    std::vector<std::uint8_t> out(160);
    const AudioBuffer::ReadResult first = buffer.read(out.data(), out.size());
    EXPECT_EQ(first.bytes, 160u);
    EXPECT_DOUBLE_EQ(first.endSeconds, 2.16);
    EXPECT_EQ(out[99], 1);
    EXPECT_EQ(out[100], 2);
    EXPECT_EQ(buffer.bufferedBytes(), 40u);
    const AudioBuffer::ReadResult rest = buffer.read(out.data(), out.size());
    EXPECT_EQ(rest.bytes, 40u);
    EXPECT_DOUBLE_EQ(rest.endSeconds, 2.2);
    EXPECT_EQ(buffer.read(out.data(), out.size()).bytes, 0u) << "dry: nothing, not silence";
}

TEST(VuplayAudioBuffer, FillsAGapInTheSoundWithSilence) {
    // Playback starts at 1.0 s, the sound only at 1.5 s.
    AudioBuffer buffer(10000, TestFormat, 1.0);
    // The buffer expects sound from 1.0 s, so this chunk leaves 0.5 s to fill, which is 500 bytes
    // of silence. The first read takes 400 of them and ends at 1.4 s. The next takes the last 100
    // and then the 100 bytes of sound, ending at 1.6 s.
    buffer.push(1.5, std::vector<std::uint8_t>(100, 7));
    // Filled with 0xff so that the zeros checked below must have been written by read().
    std::vector<std::uint8_t> out(400, 0xff);
    const AudioBuffer::ReadResult silence = buffer.read(out.data(), out.size());
    EXPECT_EQ(silence.bytes, 400u);
    EXPECT_DOUBLE_EQ(silence.endSeconds, 1.4);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }));
    out.assign(200, 0xff);
    const AudioBuffer::ReadResult joined = buffer.read(out.data(), out.size());
    EXPECT_EQ(joined.bytes, 200u);
    EXPECT_DOUBLE_EQ(joined.endSeconds, 1.6);
    EXPECT_EQ(out[99], 0);
    EXPECT_EQ(out[100], 7);
    // Time stamps a little off are jitter, not a gap.
    buffer.push(1.62, std::vector<std::uint8_t>(40, 9));
    // The chunk is stamped 0.02 s after the end of the last one. Treated as a gap, that would put
    // 20 zero bytes in front; the count of 40 and the 9 in first place show that nothing was
    // inserted.
    EXPECT_EQ(buffer.read(out.data(), out.size()).bytes, 40u);
    EXPECT_EQ(out[0], 9);
}

// The capacity is 100 bytes, so a second chunk of 80 cannot join the first, since 160 would be too
// many. Reading 80 empties the buffer and lets it in. That chunk is then still unread, so the
// third push blocks in the same way, and this time the abort ends it with false.
TEST(VuplayAudioBuffer, PushWaitsWhileFullAndAbortReleasesIt) {
    AudioBuffer buffer(100, TestFormat, 0.0);
    ASSERT_TRUE(buffer.push(0.0, std::vector<std::uint8_t>(80)));
    auto second = std::async(std::launch::async,
                             [&] { return buffer.push(0.08, std::vector<std::uint8_t>(80)); });
    const AtExit releaseSecond([&] { buffer.abort(); });
    EXPECT_EQ(second.wait_for(BlockedFor), std::future_status::timeout);
    std::vector<std::uint8_t> out(80);
    buffer.read(out.data(), out.size());
    ASSERT_EQ(second.wait_for(Limit), std::future_status::ready);
    EXPECT_TRUE(second.get());

    auto third = std::async(std::launch::async,
                            [&] { return buffer.push(0.16, std::vector<std::uint8_t>(80)); });
    const AtExit releaseThird([&] { buffer.abort(); });
    EXPECT_EQ(third.wait_for(BlockedFor), std::future_status::timeout);
    buffer.abort();
    ASSERT_EQ(third.wait_for(Limit), std::future_status::ready);
    EXPECT_FALSE(third.get());
}

// A chunk of 50 bytes never fits a capacity of 10, so waiting for room would block the producer
// for good. An empty buffer therefore has to accept a chunk of any size. The push runs in a thread
// so that a failure shows as a timeout and not as a hang.
TEST(VuplayAudioBuffer, TakesAnOversizedChunkWhenEmpty) {
    AudioBuffer buffer(10, TestFormat, 0.0);
    auto push = std::async(std::launch::async,
                           [&] { return buffer.push(0.0, std::vector<std::uint8_t>(50)); });
    const AtExit release([&] { buffer.abort(); });
    ASSERT_EQ(push.wait_for(Limit), std::future_status::ready);
    EXPECT_TRUE(push.get());
}

// Each call is handed its time, so the test steps through 13 seconds without sleeping and the
// results do not depend on the machine's speed.
TEST(VuplayMediaClock, RunsFromWhereItWasSetAndStopsWhilePaused) {
    using Time = MediaClock::TimePoint;
    const Time t0{};
    MediaClock clock;
    EXPECT_TRUE(clock.paused());
    clock.set(42.0, t0);
    EXPECT_DOUBLE_EQ(clock.at(t0 + 5s), 42.0) << "a clock not yet started does not run";
    // Media time counts from the resume and not from the earlier set: two seconds after it the
    // clock shows 42 + 2 = 44.
    clock.resume(t0 + 1s);
    EXPECT_DOUBLE_EQ(clock.at(t0 + 3s), 44.0);
    clock.pause(t0 + 3s);
    EXPECT_DOUBLE_EQ(clock.at(t0 + 10s), 44.0);
    clock.set(44.5, t0 + 4s); // the sound output may still set it once after the pause
    EXPECT_DOUBLE_EQ(clock.at(t0 + 10s), 44.5);
    // The time spent paused, from 3 s to 10 s, is not added. The clock goes on from 44.5 and shows
    // 46.5 two seconds later.
    clock.resume(t0 + 10s);
    EXPECT_DOUBLE_EQ(clock.at(t0 + 12s), 46.5);
    // Setting a running clock replaces its value without stopping it: 46.0 at 12 s becomes 47.0 at
    // 13 s.
    clock.set(46.0, t0 + 12s); // the sound output corrects it
    EXPECT_DOUBLE_EQ(clock.at(t0 + 13s), 47.0);
}
