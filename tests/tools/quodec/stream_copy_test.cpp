// Streams that already are what the job asks go into the output as they are: FLV files made
// the way the H.264 years made them, each stream decided alone, the copied packets the
// source's own, and both streams still together.

#include "flv_edit.h"
#include "quodec_runner.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace quodec_test;

namespace {

constexpr double FrameSeconds = 0.04; // the sources' 25 frames per second

// The sources are encoded once for the whole suite and shared through dir_. Tests must write under
// new names and leave the sources unchanged, or the tests that run later would see different
// input.
class QuodecStreamCopy : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        // The sources differ in what decides about a copy: "baseline" fits the iPod job in both
        // streams, "main" and "high-b" fail it by their H.264 profile, "mp3" by its sound. "small"
        // serves only as the second half of the joined file.
        const struct {
            const char* name;
            const char* size;
            QStringList video;
            QStringList audio;
        } sources[] = {
            {"baseline", "320x240", {"-profile:v", "baseline", "-refs", "1"}, {"-c:a", "aac"}},
            {"small", "256x192", {"-profile:v", "baseline", "-refs", "1"}, {"-c:a", "aac"}},
            {"main", "320x240", {"-profile:v", "main", "-bf", "0"}, {"-c:a", "aac"}},
            {"high-b", "320x240", {"-profile:v", "high", "-bf", "2"}, {"-c:a", "aac"}},
            {"mp3", "320x240", {"-profile:v", "baseline", "-refs", "1"}, {"-c:a", "libmp3lame"}},
        };
        for (const auto& source : sources) {
            // At 25 frames per second, -g 25 leaves at most one second between key pictures. The
            // trim cases count on a key picture at 1 s and on none at 1.5 s, so changing the rate
            // or -g changes what they test.
            ASSERT_TRUE(ffmpeg(
                QStringList{"-f", "lavfi", "-i",
                            QStringLiteral("testsrc=s=%1:r=25:d=4").arg(QLatin1String(source.size)),
                            "-f", "lavfi", "-i", "sine=d=4:r=44100", "-ac", "2", "-pix_fmt",
                            "yuv420p", "-c:v", "libx264", "-g", "25", "-b:v", "300k"} +
                source.video + source.audio + QStringList{"-b:a", "96k", path(source.name)}));
        }
        // The two halves differ in picture size, so the joined file carries a second H.264
        // sequence header halfway. One copied track described by the first header alone would not
        // fit the rest.
        ASSERT_TRUE(fixtures::joinFlv(path("baseline"), path("small"), path("joined")));
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir also removes the directory with all sources and outputs.
        delete dir_;
        dir_ = nullptr;
    }
    static QString path(const QString& name) {
        // A name without a dot is a source and gets ".flv", so "main" becomes main.flv; a name
        // such as "out0.mp4" is used as it is.
        return dir_->filePath(name + (name.contains(QLatin1Char('.')) ? "" : ".flv"));
    }

    static QTemporaryDir* dir_;
};

// Static because the suite's set-up runs before any fixture object exists.
QTemporaryDir* QuodecStreamCopy::dir_ = nullptr;

// The options the application writes for an H.264 iPod profile at 320x240.
const QStringList IpodJob{"-vcodec", "libx264", "-b",  "768k", "-acodec", "libfaac", "-ac",  "2",
                          "-ar",     "44100",   "-ab", "128k", "-s",      "320*240", "-vol", "100"};

// Per-packet hashes of one stream, as ffmpeg reads them without decoding.
std::vector<std::string> packetHashes(const QString& file, const QString& stream) {
    // With -c copy the framemd5 output hashes the packets as stored, so equal hashes mean equal
    // coded bytes and not just pictures that look alike.
    const auto result =
        fixtures::run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-map", "0:" + stream,
                                                 "-c", "copy", "-f", "framemd5", "-"});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    std::vector<std::string> hashes;
    for (const QString& line : result.output.split(QLatin1Char('\n'))) {
        // Header lines start with #, and a packet line has at least six fields, hence five commas.
        // Only the hash, field 5 counted from 0, is kept: a trimmed copy has its times moved, and
        // that must not count as a difference.
        if (!line.startsWith(QLatin1Char('#')) && line.count(QLatin1Char(',')) >= 5) {
            // stream, dts, pts, duration, size, hash (then any side data's)
            hashes.push_back(line.section(QLatin1Char(','), 5, 5).trimmed().toStdString());
        }
    }
    return hashes;
}

// The copied stream's packets are a run of the source's, whole where no range was asked.
void expectCopiedPackets(const QString& source, const QString& output, const QString& stream,
                         bool whole) {
    const auto in = packetHashes(source, stream);
    const auto out = packetHashes(output, stream);
    // An empty output must stop here, since out.front() below needs an element. A failed ASSERT
    // leaves only this function; the calling test goes on with its other checks.
    ASSERT_FALSE(out.empty());
    if (whole) {
        EXPECT_EQ(out, in);
        return;
    }
    // A trimmed copy may start anywhere in the source, so its first packet is looked up by hash.
    // The first match is taken, which presumes that no earlier packet has the same bytes.
    const auto at = std::find(in.begin(), in.end(), out.front());
    ASSERT_TRUE(at != in.end());
    // This std::equal reads out.size() packets from the source without knowing where they end. If
    // the match is at packet 25 of 100, the output may hold 75 at most.
    ASSERT_LE(out.size(), static_cast<std::size_t>(in.end() - at));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), at));
}

// The checks the device-limit tests use, for the H.264 the iPods play.
void expectIpodStreams(const QString& output) {
    const auto video = streamInfo(output, "v:0", "codec_name,profile,width,height,has_b_frames");
    EXPECT_EQ(video.value("codec_name"), "h264");
    // Tested with contains because ffprobe also names this profile "Constrained Baseline".
    EXPECT_TRUE(video.value("profile").contains("Baseline"))
        << video.value("profile").toStdString();
    EXPECT_EQ(video.value("has_b_frames"), "0");
    // Upper limits instead of exact values, since the same checks serve copied streams, which keep
    // the source's figures, and encoded ones.
    EXPECT_LE(video.value("width").toInt(), 640);
    EXPECT_LE(video.value("height").toInt(), 480);
    const auto audio = streamInfo(output, "a:0", "codec_name,profile,sample_rate,channels");
    EXPECT_EQ(audio.value("codec_name"), "aac");
    EXPECT_EQ(audio.value("profile"), "LC");
    EXPECT_LE(audio.value("sample_rate").toInt(), 48000);
    EXPECT_LE(audio.value("channels").toInt(), 2);
}

void expectDecodesCleanly(const QString& output) {
    // At -v error ffmpeg prints nothing but errors, so any output is a complaint. The exit code
    // alone is not enough: ffmpeg can pass over damaged frames and still return 0.
    const auto result =
        fixtures::run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", output, "-f", "null", "-"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.output.trimmed().isEmpty()) << result.output.toStdString();
}

// First and last times of the picture and the sound within one frame of each other.
void expectInSync(const QString& output) {
    const auto video = streamInfo(output, "v:0", "start_time,duration");
    const auto audio = streamInfo(output, "a:0", "start_time,duration");
    const double videoStart = video.value("start_time").toDouble();
    const double audioStart = audio.value("start_time").toDouble();
    // One frame is allowed because sound packets and pictures don't share boundaries; the extra
    // millisecond takes up rounding in the printed times.
    EXPECT_NEAR(videoStart, audioStart, FrameSeconds + 1e-3);
    // The earlier stream must start near zero. This catches a trim that leaves the source's times
    // in place, such as an output starting at 1.5 s.
    EXPECT_NEAR(std::min(videoStart, audioStart), 0.0, FrameSeconds + 1e-3);
    EXPECT_NEAR(videoStart + video.value("duration").toDouble(),
                audioStart + audio.value("duration").toDouble(), FrameSeconds + 1e-3);
}

QString streamsLine(const QString& output) {
    // MultilineOption lets the pattern match one line within the whole output. Without a match
    // captured(0) is empty, which the test without -copy relies on.
    const QRegularExpression line(QStringLiteral("^Streams: .*$"),
                                  QRegularExpression::MultilineOption);
    return line.match(output).captured(0);
}

TEST_F(QuodecStreamCopy, EachStreamIsCopiedOnlyWhenItFitsTheJob) {
    // Each row changes one thing that decides a copy, and the expected line names the reason for
    // encoding. "high-b" is encoded for the iPod job but copied for a plain MP4, where ipod is
    // false because its High profile would fail those checks. A start at 1 s is on a key picture
    // and 1.5 s is not, yet the sound is copied both times. In the volume row the pattern is
    // anchored so that it changes "100" and leaves "44100" alone.
    const struct {
        const char* source;
        QStringList options; // before the job's own
        QStringList job;
        const char* streams;
        bool ipod;
    } cases[] = {
        {"baseline", {}, IpodJob, "Streams: picture copied; sound copied", true},
        {"main", {}, IpodJob, "Streams: picture encoded: Main profile; sound copied", true},
        {"high-b", {}, IpodJob, "Streams: picture encoded: High profile; sound copied", true},
        {"high-b",
         {"-f", "mp4"},
         {"-vcodec", "libx264", "-acodec", "libfaac", "-ab", "128k"},
         "Streams: picture copied; sound copied",
         false},
        {"mp3", {}, IpodJob, "Streams: picture copied; sound encoded: MP3", true},
        {"joined", {}, IpodJob, "Streams: picture encoded: 2 sequence headers; sound copied", true},
        {"baseline",
         {"-ss", "00:00:01", "-t", "2"},
         IpodJob,
         "Streams: picture copied; sound copied",
         true},
        {"baseline",
         {"-ss", "1.5", "-t", "2"},
         IpodJob,
         "Streams: picture encoded: trim not on a key picture; sound copied",
         true},
        {"baseline",
         {},
         QStringList(IpodJob).replaceInStrings(QRegularExpression("^100$"), "150"),
         "Streams: picture copied; sound encoded: volume 150%",
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString source = path(c.source);
        const QString output = path(QStringLiteral("out%1.mp4").arg(n++));
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.source, c.options.join(' ')).toStdString());
        // Order matters on this command line: the range and format options go before -i, the job's
        // own after it, and the output path last.
        const auto result = runQuodec(QStringList{"-y", "-copy"} + c.options +
                                      QStringList{"-i", source} + c.job + QStringList{output});
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        const QString streams = streamsLine(result.output);
        EXPECT_EQ(streams, QLatin1String(c.streams));
        const bool trimmed = c.options.contains("-ss");
        // The printed line picks the checks, and the packet hashes then prove it: a stream
        // reported as copied but in fact encoded fails here.
        if (streams.contains("picture copied")) {
            expectCopiedPackets(source, output, "v:0", !trimmed);
        }
        if (streams.contains("sound copied")) {
            expectCopiedPackets(source, output, "a:0", !trimmed);
        }
        if (c.ipod) {
            expectIpodStreams(output);
        }
        expectDecodesCleanly(output);
        expectInSync(output);
        if (trimmed) {
            // Both trimmed rows ask for 2 s; two frames, 0.08 s, are allowed for cutting at packet
            // boundaries.
            EXPECT_NEAR(formatDuration(output), 2.0, 2 * FrameSeconds);
        }
    }
}

// MP4 files for today's players: H.264 High at level 4.1, or H.265 with the tag Apple's
// players need, at constant quality; -fit scales a larger picture down into its box and leaves
// a smaller one as it is, and a stream that fits is still copied.
TEST_F(QuodecStreamCopy, FilesForTodaysPlayers) {
    // Neither flv1 nor MP3 is what these jobs ask, so both streams of this source must be encoded,
    // and its picture is larger than the 1280x720 box.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=1920x1080:r=25:d=1", "-f", "lavfi", "-i",
                        "sine=d=1:r=44100", "-c:v", "flv1", "-q:v", "5", "-c:a", "libmp3lame",
                        path("hd")}));
    // Fitting 1920x1080 into 1280x720 scales both sides by 2/3. The 320x240 source is inside the
    // box already, so -fit does not stand in the way of its copy. The H.265 row has no -fit and
    // keeps the full size.
    const struct {
        const char* source;
        QStringList job;
        const char* codec;
        const char* tag;
        const char* size;
        const char* streams;
    } cases[] = {
        {"hd",
         {"-vcodec", "libx264", "-crf", "23", "-fit", "1280x720"},
         "h264",
         "avc1",
         "1280x720",
         "Streams: picture encoded: Sorenson; sound encoded: MP3"},
        {"high-b",
         {"-vcodec", "libx264", "-crf", "23", "-fit", "1280x720"},
         "h264",
         "avc1",
         "320x240",
         "Streams: picture copied; sound copied"},
        {"hd",
         {"-vcodec", "libx265", "-crf", "28"},
         "hevc",
         "hvc1",
         "1920x1080",
         "Streams: picture encoded: another codec asked; sound encoded: MP3"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job.join(' ').toStdString());
        const QString output = path(QStringLiteral("today%1.mp4").arg(n++));
        const auto result =
            runQuodec(QStringList{"-y", "-copy", "-f", "mp4", "-i", path(c.source)} + c.job +
                      QStringList{"-acodec", "aac", "-ab", "128k", output});
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_EQ(streamsLine(result.output), QLatin1String(c.streams));
        EXPECT_TRUE(failureWordsIn(result.output).isEmpty()) << result.output.toStdString();
        const auto video =
            streamInfo(output, "v:0", "codec_name,codec_tag_string,profile,level,width,height");
        EXPECT_EQ(video.value("codec_name"), c.codec);
        EXPECT_EQ(video.value("codec_tag_string"), c.tag);
        EXPECT_EQ(video.value("width") + "x" + video.value("height"), c.size);
        // Profile and level are promised only for H.264 encoded here; a copied picture keeps those
        // of its source. ffprobe gives level 4.1 as 41.
        if (QLatin1String(c.codec) == QLatin1String("h264") &&
            !QLatin1String(c.streams).contains(QLatin1String("picture copied"))) {
            EXPECT_EQ(video.value("profile"), "High");
            EXPECT_EQ(video.value("level"), "41");
        }
        expectDecodesCleanly(output);
    }
}

// Without -copy every stream is encoded, as before, and no line tells of copies.
TEST_F(QuodecStreamCopy, WithoutCopyEveryStreamIsEncoded) {
    const QString output = path("encoded.mp4");
    const auto result =
        runQuodec(QStringList{"-y", "-i", path("baseline")} + IpodJob + QStringList{output});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(streamsLine(result.output).isEmpty());
    // The source's sound is AAC already, so the codec name could not tell a copy from a new
    // encoding; the packet hashes can.
    EXPECT_NE(packetHashes(output, "a:0"), packetHashes(path("baseline"), "a:0"));
    expectIpodStreams(output);
}

} // namespace
