// FLV files as real encoders and live-stream recorders leave them: a header whose duration is
// 0, missing or far too large, a file cut short, a piece cut out of a recording that starts
// without a key frame, 12 frames per second and a variable frame rate. The probe reports the
// content's own length, and a conversion of that length gives an output of that length.

#include "flv_edit.h"
#include "quodec_runner.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace quodec_test;

namespace {

constexpr double LengthTolerance = 0.1;

// A 4 s clip whose picture brightness rises with time (luma 16 + 50 per second), a key frame
// every second and no other (the changing brightness would make the encoder start more),
// with sound.
bool makeRecording(const QString& path) {
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("color=c=black:s=160x120:r=25:d=4,format=yuv420p,"
                                  "geq=lum='min(235\\,16+T*50)':cb=128:cr=128"),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:duration=4"), QStringLiteral("-c:v"),
                   QStringLiteral("flv1"), QStringLiteral("-q:v"), QStringLiteral("3"),
                   QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-sc_threshold"),
                   QStringLiteral("1000000000"), QStringLiteral("-c:a"),
                   QStringLiteral("libmp3lame"), path});
}

// The same length in H.264 and AAC, as live streams carry them.
bool makeAvcRecording(const QString& path) {
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=160x120:rate=25:duration=4"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:duration=4"), QStringLiteral("-c:v"),
                   QStringLiteral("libx264"), QStringLiteral("-profile:v"),
                   QStringLiteral("baseline"), QStringLiteral("-pix_fmt"),
                   QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("25"),
                   QStringLiteral("-c:a"), QStringLiteral("aac"), path});
}

bool makeLowRateRecording(const QString& path) {
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=160x120:rate=12:duration=3"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:duration=3"), QStringLiteral("-c:v"),
                   QStringLiteral("flv1"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                   path});
}

// 25 pictures a second for the first second, then one in three, and the very last one: the
// gaps between pictures vary, as in a screen or webcam recording.
bool makeVariableRateRecording(const QString& path) {
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=160x120:rate=25:duration=3"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:duration=3"), QStringLiteral("-vf"),
                   QStringLiteral("select='lt(t\\,1)+not(mod(n\\,3))+eq(n\\,74)'"),
                   QStringLiteral("-fps_mode"), QStringLiteral("vfr"), QStringLiteral("-c:v"),
                   QStringLiteral("flv1"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                   path});
}

// Seconds of the probe's "Duration: hh:mm:ss.cc"; negative when there is none.
double probedSeconds(const QString& output) {
    static const QRegularExpression pattern(
        QStringLiteral("Duration: (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d)"));
    const auto match = pattern.match(output);
    if (!match.hasMatch()) {
        return -1.0;
    }
    return match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 +
           match.captured(3).toInt() + match.captured(4).toInt() / 100.0;
}

// Time of the first key picture, as ffprobe reads the packets.
double firstKeyPicture(const QString& path) {
    const QString packets =
        fixtures::probe(path, QStringLiteral("packet=pts_time,flags"), QStringLiteral("v:0"));
    const QStringList lines = packets.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        if (lines[i + 1].contains(QLatin1Char('K'))) {
            return lines[i].section(QLatin1Char('='), 1).toDouble();
        }
    }
    return -1.0;
}

// Time of the first sound packet.
double firstSound(const QString& path) {
    const QString packets =
        fixtures::probe(path, QStringLiteral("packet=pts_time"), QStringLiteral("a:0"));
    return packets.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('='), 1).toDouble();
}

void truncateBy(const QString& path, qint64 bytes) {
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() - bytes));
}

class QuodecTrueLength : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        ASSERT_TRUE(makeRecording(path("ramp.flv")));
        ASSERT_TRUE(makeAvcRecording(path("avc.flv")));
        ASSERT_TRUE(makeLowRateRecording(path("rate12.flv")));
        ASSERT_TRUE(makeVariableRateRecording(path("vfr.flv")));
        fixtures::ClipShape sound;
        sound.seconds = 3.0;
        sound.video = false;
        ASSERT_TRUE(fixtures::makeClip(path("sound.flv"), sound));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString path(const QString& name) { return dir_->filePath(name); }

    static QTemporaryDir* dir_;
};

QTemporaryDir* QuodecTrueLength::dir_ = nullptr;

// A copy of `source` named `name` with `edit` applied.
QString edited(const QString& source, const QString& name,
               const std::function<void(const QString&)>& edit) {
    const QString copy = QFileInfo(source).dir().filePath(name);
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(source, copy));
    edit(copy);
    return copy;
}

} // namespace

TEST_F(QuodecTrueLength, ProbeAndConversionFollowTheContentWhateverTheHeaderSays) {
    const auto headerSays = [](std::optional<double> seconds) {
        return [seconds](const QString& file) {
            ASSERT_TRUE(fixtures::setFlvHeaderDuration(file, seconds));
        };
    };
    const auto unchanged = [](const QString&) {};
    struct Case {
        const char* name;
        const char* source;
        std::function<void(const QString&)> edit;
        bool noted;  // the header's duration is wrong, and a note says so
        double rate; // pictures per second; 0 for sound alone
    };
    const Case cases[] = {
        {"as-made.flv", "ramp.flv", unchanged, false, 25},
        {"zero.flv", "ramp.flv", headerSays(0.0), true, 25},
        {"removed.flv", "ramp.flv", headerSays(std::nullopt), true, 25},
        {"huge.flv", "ramp.flv", headerSays(99999.0), true, 25},
        {"zero-cut-short.flv", "avc.flv",
         [](const QString& file) {
             ASSERT_TRUE(fixtures::setFlvHeaderDuration(file, 0.0));
             truncateBy(file, 100); // a download that stopped inside the last tag
         },
         true, 25},
        {"avc-huge.flv", "avc.flv", headerSays(99999.0), true, 25},
        {"rate12-zero.flv", "rate12.flv", headerSays(0.0), true, 12},
        {"vfr-huge.flv", "vfr.flv", headerSays(99999.0), true, 25},
        {"sound-huge.flv", "sound.flv", headerSays(99999.0), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path(QString::fromLatin1(c.source));
        const double length = formatDuration(source); // written by the muxer from its tags
        ASSERT_GT(length, 2.5);
        const QString file = edited(source, QString::fromLatin1(c.name), c.edit);

        const auto probe =
            runQuodec({QStringLiteral("-y"), QStringLiteral("-i"), file, QStringLiteral("-t"),
                       QStringLiteral("0.001"), path(QStringLiteral("inadd.wmv"))});
        ASSERT_EQ(probe.exitCode, 0) << probe.output.toStdString();
        EXPECT_TRUE(failureWordsIn(probe.output).isEmpty()) << probe.output.toStdString();
        const double probed = probedSeconds(probe.output);
        EXPECT_NEAR(probed, length, LengthTolerance) << probe.output.toStdString();
        EXPECT_EQ(probe.output.contains(QStringLiteral("note: the ")), c.noted)
            << probe.output.toStdString();

        // Converted with the length the probe found, as the application asks for it.
        const QString output = path(QString::fromLatin1(c.name) + QStringLiteral(".mp4"));
        const auto run = runQuodec(
            {QStringLiteral("-y"), QStringLiteral("-i"), file, QStringLiteral("-ss"),
             QStringLiteral("00:00:00"), QStringLiteral("-t"), QString::number(probed, 'f', 2),
             QStringLiteral("-vcodec"), QStringLiteral("mpeg4"), QStringLiteral("-b"),
             QStringLiteral("300k"), QStringLiteral("-acodec"), QStringLiteral("libfaac"), output});
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("global")));
        EXPECT_EQ(streamInfo(output, QStringLiteral("a:0"), QStringLiteral("codec_name"))
                      .value(QStringLiteral("codec_name")),
                  QStringLiteral("aac"));
        if (c.rate == 0) {
            EXPECT_NEAR(formatDuration(output), probed, 0.05);
            continue;
        }
        EXPECT_NEAR(formatDuration(output), probed, 1.0 / c.rate + 0.01);
        const auto video = streamInfo(output, QStringLiteral("v:0"),
                                      QStringLiteral("codec_name,pix_fmt,nb_frames"));
        EXPECT_EQ(video.value(QStringLiteral("codec_name")), QStringLiteral("mpeg4"));
        EXPECT_EQ(video.value(QStringLiteral("pix_fmt")), QStringLiteral("yuv420p"));
        EXPECT_NEAR(video.value(QStringLiteral("nb_frames")).toDouble(), probed * c.rate, 1.0);
    }
}

// The sound before the first key picture is kept; the picture starts with the key frame's.
TEST_F(QuodecTrueLength, APieceCutOutWithoutAKeyFrameStartsWithItsSound) {
    // Cut at 0.5 s: the first pictures need the key frame of second 0, which is gone.
    for (const char* name : {"ramp.flv", "avc.flv"}) {
        SCOPED_TRACE(name);
        const QString source = path(QString::fromLatin1(name));
        const QString piece = path(QStringLiteral("piece-") + QString::fromLatin1(name));
        ASSERT_TRUE(fixtures::cutFlv(source, piece, 500));
        const double key = firstKeyPicture(piece);
        ASSERT_GT(key, 0.9);
        const double sound = firstSound(piece);
        ASSERT_LT(sound, 0.6);
        const double length = formatDuration(source) - sound;

        const auto probe =
            runQuodec({QStringLiteral("-y"), QStringLiteral("-i"), piece, QStringLiteral("-t"),
                       QStringLiteral("0.001"), path(QStringLiteral("inadd.wmv"))});
        ASSERT_EQ(probe.exitCode, 0) << probe.output.toStdString();
        EXPECT_TRUE(failureWordsIn(probe.output).isEmpty()) << probe.output.toStdString();
        const double probed = probedSeconds(probe.output);
        EXPECT_NEAR(probed, length, LengthTolerance) << probe.output.toStdString();

        const QString output = path(QStringLiteral("piece-%1.mp4").arg(QString::fromLatin1(name)));
        const auto run = runQuodec({QStringLiteral("-y"), QStringLiteral("-i"), piece,
                                    QStringLiteral("-t"), QString::number(probed, 'f', 2),
                                    QStringLiteral("-vcodec"), QStringLiteral("mpeg4"), output});
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_NEAR(formatDuration(output), probed, 0.05);
        if (QString::fromLatin1(name) == QStringLiteral("ramp.flv")) {
            // The first picture is the key frame's, not one decoded without its reference; a
            // picture one frame away differs by 2. It stands in until the key frame's time.
            const auto first = rowLumas(output, 0.0, dir_->path());
            const auto keyFrame = rowLumas(source, key, dir_->path());
            ASSERT_FALSE(first.empty());
            ASSERT_EQ(first.size(), keyFrame.size());
            const int rows = static_cast<int>(first.size());
            EXPECT_NEAR(meanLuma(first, 0, rows), meanLuma(keyFrame, 0, rows), 1.0);
        }
    }
}
