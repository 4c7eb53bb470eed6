// FLV files as Flash-era recorders wrote them, made at test time from generated clips: sound
// stamps that jitter or follow the picture's clock, sound before the first key picture, sound
// without picture, back-pointers that are off. Each is converted as the application asks and
// measured on the written file.

#include "damaged_flv.h"
#include "quodec_runner.h"
#include "test_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using namespace quodec_test;

namespace {

constexpr int AudioTag = 8;
constexpr int VideoTag = 9;
constexpr double Tolerance = 0.040;

class QuodecFlvZoo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString path(const QString& name) { return dir_->filePath(name); }

    static QString written(const QString& name, const QByteArray& bytes) {
        testfiles::writeAll(path(name), bytes);
        return path(name);
    }

    // A job as the application writes it for a small picture; `output` chooses the format.
    static QStringList job(const QString& source, const QString& output, const QString& length,
                           const QStringList& picture = {
                               QStringLiteral("-vcodec"), QStringLiteral("mpeg4"),
                               QStringLiteral("-b"), QStringLiteral("200k"), QStringLiteral("-s"),
                               QStringLiteral("64*48")}) {
        return QStringList{
                   QStringLiteral("-y"),       QStringLiteral("-i"), source, QStringLiteral("-ss"),
                   QStringLiteral("00:00:00"), QStringLiteral("-t"), length}
               << picture << QStringList{QStringLiteral("-acodec"),
                                         QStringLiteral("libfaac"),
                                         QStringLiteral("-ac"),
                                         QStringLiteral("2"),
                                         QStringLiteral("-ar"),
                                         QStringLiteral("44100"),
                                         QStringLiteral("-ab"),
                                         QStringLiteral("128k"),
                                         QStringLiteral("-qscale"),
                                         QStringLiteral("6"),
                                         QStringLiteral("-threads"),
                                         QStringLiteral("3"),
                                         QStringLiteral("-vol"),
                                         QStringLiteral("100"),
                                         output};
    }

    static void expectSuccess(const fixtures::RunResult& result) {
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QStringLiteral("global")))
            << result.output.toStdString();
        EXPECT_TRUE(failureWordsIn(result.output).isEmpty()) << result.output.toStdString();
    }

    static QTemporaryDir* dir_;
};

QTemporaryDir* QuodecFlvZoo::dir_ = nullptr;

// A 64x48 picture at 10 fps and MP3 sound that is silent but for 100 ms beeps at `marks`.
bool makeMarkedClip(const QString& file, double seconds, const std::vector<double>& marks,
                    const QStringList& videoOptions = {QStringLiteral("-c:v"),
                                                       QStringLiteral("flv1")}) {
    QString beeps;
    for (const double mark : marks) {
        beeps += (beeps.isEmpty() ? QString() : QStringLiteral("+")) +
                 QStringLiteral("between(t,%1,%2)").arg(mark).arg(mark + 0.1);
    }
    return ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=size=64x48:rate=10:duration=%1").arg(seconds),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("aevalsrc='0.8*sin(2*PI*1000*t)*(%1)':s=44100:d=%2")
                                  .arg(beeps)
                                  .arg(seconds)}
                  << videoOptions
                  << QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                 QStringLiteral("-ac"), QStringLiteral("1"), file});
}

// Where the beeps of a file's sound begin, in seconds, decoded as a player that follows the
// sound's times would play it (gaps in the times are heard as silence).
std::vector<double> beepsIn(const QString& file, const QString& scratch) {
    if (!ffmpeg({QStringLiteral("-i"), file, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                 QStringLiteral("-af"),
                 QStringLiteral("aresample=async=1:min_hard_comp=0.001:first_pts=0"),
                 QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                 QStringLiteral("44100"), QStringLiteral("-f"), QStringLiteral("s16le"),
                 scratch})) {
        return {};
    }
    const QByteArray raw = testfiles::readAll(scratch);
    const auto* samples = reinterpret_cast<const qint16*>(raw.constData());
    const qsizetype count = raw.size() / 2;
    std::vector<double> onsets;
    qsizetype quiet = 44100; // a beep after half a second of silence starts a new one
    for (qsizetype i = 0; i < count; ++i) {
        if (std::abs(samples[i]) > 8000) {
            if (quiet > 22050) {
                onsets.push_back(static_cast<double>(i) / 44100.0);
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

std::string listed(const std::vector<double>& values) {
    std::string text;
    for (const double value : values) {
        text += std::to_string(value) + " ";
    }
    return text;
}

} // namespace

// Sound stamps as media servers and stream recorders write them: jittered by up to 6 or 9 ms,
// or the time of the picture being recorded (29.97 fps). The beeps stay where the source has
// them, and none is lost at the end.
TEST_F(QuodecFlvZoo, SoundStaysOnTheSourceClockWhenItsStampsJitter) {
    const std::vector<double> marks = {10.0, 30.0, 50.0};
    const QString clean = path(QStringLiteral("marks.flv"));
    ASSERT_TRUE(makeMarkedClip(clean, 60.0, marks));
    const QByteArray bytes = testfiles::readAll(clean);
    const QString length = QStringLiteral("00:01:00");

    const auto result = runQuodec(job(clean, path(QStringLiteral("marks.mp4")), length));
    expectSuccess(result);
    const std::vector<double> reference =
        beepsIn(path(QStringLiteral("marks.mp4")), path(QStringLiteral("marks.raw")));
    ASSERT_EQ(reference.size(), marks.size()) << listed(reference);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        // The MP3 decoder's own delay is all that separates them.
        EXPECT_NEAR(reference[i], marks[i], Tolerance);
    }

    const double picture = 1000.0 * 1001 / 30000;
    struct Case {
        const char* name;
        std::function<qint64(qint64 ms, std::mt19937& random)> stamp;
    };
    const Case cases[] = {
        {"jitter6",
         [](qint64 ms, std::mt19937& random) {
             return std::max<qint64>(0, ms + std::uniform_int_distribution<int>(-6, 6)(random));
         }},
        {"jitter9",
         [](qint64 ms, std::mt19937& random) {
             return std::max<qint64>(0, ms + std::uniform_int_distribution<int>(-9, 9)(random));
         }},
        {"picture-clock",
         [picture](qint64 ms, std::mt19937&) {
             return std::llround(std::floor(static_cast<double>(ms) / picture) * picture);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(28);
        const QString name = QString::fromLatin1(c.name);
        const QString source = written(
            name + QStringLiteral(".flv"),
            damaged_flv::retimed(bytes, [&](const damaged_flv::Tag& tag) {
                return tag.type == AudioTag ? c.stamp(tag.milliseconds, random) : tag.milliseconds;
            }));
        const QString output = path(name + QStringLiteral(".mp4"));
        expectSuccess(runQuodec(job(source, output, length)));
        const std::vector<double> found = beepsIn(output, path(name + QStringLiteral(".raw")));
        ASSERT_EQ(found.size(), marks.size()) << listed(found);
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_NEAR(found[i], reference[i], Tolerance) << "mark at " << marks[i] << " s";
        }
        EXPECT_NEAR(streamInfo(output, QStringLiteral("a:0"), QStringLiteral("duration"))
                        .value(QStringLiteral("duration"))
                        .toDouble(),
                    60.0, 0.1);
    }
}

// A webcam recording that starts with predicted pictures: its first key picture comes at 6 s,
// but its sound (a beep at 2 s) from 0 s. The sound is kept from its first packet, the
// picture waits for its key picture, and the probe gives the whole length.
TEST_F(QuodecFlvZoo, SoundBeforeTheFirstKeyPictureIsKept) {
    const QString full = path(QStringLiteral("webcam-full.flv"));
    ASSERT_TRUE(makeMarkedClip(full, 10.0, {2.0},
                               {QStringLiteral("-c:v"), QStringLiteral("flv1"),
                                QStringLiteral("-g"), QStringLiteral("60")}));
    // Key pictures every 6 s: the one at 0 s is cut away.
    const QString source =
        written(QStringLiteral("webcam.flv"),
                damaged_flv::withoutTags(testfiles::readAll(full), [](const damaged_flv::Tag& tag) {
                    return tag.type == VideoTag && tag.number == 0;
                }));

    const auto probe =
        runQuodec({QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-t"),
                   QStringLiteral("0.001"), path(QStringLiteral("inadd.wmv"))});
    EXPECT_EQ(probeDurationText(probe.output), QStringLiteral("00:00:10"))
        << probe.output.toStdString();
    EXPECT_EQ(probeResolution(probe.output), std::make_pair(64, 48));

    const QString output = path(QStringLiteral("webcam.mp4"));
    expectSuccess(runQuodec(job(source, output, QStringLiteral("00:00:10"))));
    const std::vector<double> beeps = beepsIn(output, path(QStringLiteral("webcam.raw")));
    ASSERT_EQ(beeps.size(), 1u) << listed(beeps);
    EXPECT_NEAR(beeps[0], 2.0, Tolerance);
    for (const QString& stream : {QStringLiteral("v:0"), QStringLiteral("a:0")}) {
        SCOPED_TRACE(stream.toStdString());
        const auto info = streamInfo(output, stream, QStringLiteral("start_time,duration"));
        EXPECT_NEAR(info.value(QStringLiteral("start_time")).toDouble(), 0.0, 0.05);
        EXPECT_NEAR(info.value(QStringLiteral("duration")).toDouble(), 10.0, 0.15);
    }
}

// A radio show: sound only. The probe gives no frame size, and the conversion gives music for
// the iPod, AAC in an M4A file.
TEST_F(QuodecFlvZoo, SoundOnlyBecomesAnM4aFile) {
    fixtures::ClipShape shape;
    shape.seconds = 3.0;
    shape.video = false;
    const QString source = path(QStringLiteral("radio.flv"));
    ASSERT_TRUE(fixtures::makeClip(source, shape));

    const auto probe =
        runQuodec({QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-t"),
                   QStringLiteral("0.001"), path(QStringLiteral("inadd.wmv"))});
    EXPECT_EQ(probeDurationText(probe.output), QStringLiteral("00:00:03"));
    EXPECT_FALSE(probeResolution(probe.output));

    // The application's command for such a job: no picture options.
    const QString output = path(QStringLiteral("radio.m4a"));
    expectSuccess(runQuodec(job(source, output, QStringLiteral("00:00:03"), {})));
    const QByteArray head = testfiles::readAll(output).left(12);
    EXPECT_EQ(head.mid(4, 8), QByteArray("ftypM4A ")) << head.toHex().toStdString();
    EXPECT_TRUE(streamInfo(output, QStringLiteral("v"), QStringLiteral("codec_name")).isEmpty());
    const auto sound =
        streamInfo(output, QStringLiteral("a:0"), QStringLiteral("codec_name,profile,duration"));
    EXPECT_EQ(sound.value(QStringLiteral("codec_name")), QStringLiteral("aac"));
    EXPECT_EQ(sound.value(QStringLiteral("profile")), QStringLiteral("LC"));
    EXPECT_NEAR(sound.value(QStringLiteral("duration")).toDouble(), 3.0, 0.1);
    // The index is at the front, as the players want it.
    const auto atoms = topLevelAtoms(output);
    ASSERT_GE(atoms.size(), 3u);
    EXPECT_EQ(atoms[1].type, QByteArray("moov"));
}

// An early media-server recording: every back-pointer is the tag's size plus 15 instead of
// plus 11. It is read by its tags and converts whole.
TEST_F(QuodecFlvZoo, BackPointersOffByFourStillReadWhole) {
    fixtures::ClipShape shape;
    shape.seconds = 6.0;
    shape.width = 160;
    shape.height = 120;
    shape.videoCodec = QStringLiteral("libx264");
    shape.audioCodec = QStringLiteral("aac");
    const QString good = path(QStringLiteral("server-good.flv"));
    ASSERT_TRUE(fixtures::makeClip(good, shape));
    const QString source = written(QStringLiteral("server.flv"),
                                   damaged_flv::backPointersOff(testfiles::readAll(good), 4));

    const auto probe =
        runQuodec({QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-t"),
                   QStringLiteral("0.001"), path(QStringLiteral("inadd.wmv"))});
    EXPECT_EQ(probe.exitCode, 0) << probe.output.toStdString();
    EXPECT_EQ(probeDurationText(probe.output), QStringLiteral("00:00:06"));
    EXPECT_EQ(probeResolution(probe.output), std::make_pair(160, 120));

    const QString output = path(QStringLiteral("server.mp4"));
    expectSuccess(runQuodec(job(source, output, QStringLiteral("00:00:06"))));
    for (const QString& stream : {QStringLiteral("v:0"), QStringLiteral("a:0")}) {
        SCOPED_TRACE(stream.toStdString());
        EXPECT_NEAR(streamInfo(output, stream, QStringLiteral("duration"))
                        .value(QStringLiteral("duration"))
                        .toDouble(),
                    6.0, 0.15);
    }
    EXPECT_EQ(streamInfo(output, QStringLiteral("v:0"), QStringLiteral("nb_frames"))
                  .value(QStringLiteral("nb_frames"))
                  .toInt(),
              150);
}

// A video-site size under a 640x480 profile as the application now fits it: the picture
// rounded to even, the bars taking the rest, so the frame is the profile's exactly.
TEST_F(QuodecFlvZoo, BarsMakeTheProfileSizeExactly) {
    fixtures::ClipShape shape;
    shape.seconds = 1.0;
    shape.width = 400;
    shape.height = 226;
    const QString source = path(QStringLiteral("site.flv"));
    ASSERT_TRUE(fixtures::makeClip(source, shape));
    const QString output = path(QStringLiteral("site.mp4"));
    expectSuccess(
        runQuodec(job(source, output, QStringLiteral("00:00:01"),
                      {QStringLiteral("-vcodec"), QStringLiteral("libx264"), QStringLiteral("-y"),
                       QStringLiteral("-b"), QStringLiteral("1500k"), QStringLiteral("-padtop"),
                       QStringLiteral("58"), QStringLiteral("-padbottom"), QStringLiteral("60"),
                       QStringLiteral("-s"), QStringLiteral("640*362")})));
    const auto info =
        streamInfo(output, QStringLiteral("v:0"), QStringLiteral("width,height,profile,level"));
    EXPECT_EQ(info.value(QStringLiteral("width")), QStringLiteral("640"));
    EXPECT_EQ(info.value(QStringLiteral("height")), QStringLiteral("480"));
    EXPECT_TRUE(info.value(QStringLiteral("profile")).contains(QStringLiteral("Baseline")));
    EXPECT_LE(info.value(QStringLiteral("level")).toInt(), 30);
}
