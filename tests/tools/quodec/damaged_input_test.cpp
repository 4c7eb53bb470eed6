// The transcoder on damaged and unusual inputs, all made at test time from generated clips:
// FLV tag times rewritten, codec ids changed, files cut short, bytes flipped with fixed seeds.
// The results are checked as the application reads them (exit code, failure words, the
// probe's lines) and on the written files with `ffprobe` (streams, lengths, starts).

#include "damaged_flv.h"
#include "quodec_runner.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace quodec_test;

namespace {

// The job's default length "00:00:04" and the duration text expected from the probe repeat this
// value, so they have to change together with it.
constexpr double ClipSeconds = 4.0;
constexpr int AudioTag = 8;

// Holds one temporary directory and one good clip for the whole suite. Each test derives its own
// damaged input from that clip and writes it under a name of its own, so the tests do not depend
// on the order they run in.
class QuodecDamaged : public ::testing::Test {
protected:
    // The directory has to exist before path() is called, and the clip before any test reads it.
    // Both are made once because generating the clip for each test would repeat the same work.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        fixtures::ClipShape clip;
        clip.seconds = ClipSeconds;
        ASSERT_TRUE(fixtures::makeClip(path(QStringLiteral("clip.flv")), clip));
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir also removes the directory on disk, with the clip and
        // everything the tests wrote there.
        delete dir_;
        dir_ = nullptr;
    }
    static QString path(const QString& name) { return dir_->filePath(name); }
    // Reads the file afresh on each call, so a test that alters the bytes works on its own copy
    // and the clip on disk stays good.
    static QByteArray clip() { return fileBytes(path(QStringLiteral("clip.flv"))); }

    // Writes a damaged copy of the clip and returns its path.
    static QString damaged(const QString& name, const QByteArray& bytes) {
        testfiles::writeAll(path(name), bytes);
        return path(name);
    }

    // Asks for the range from 0 to `length`. The start is a separate list entry, "00:00:00", which
    // a caller can find and replace to move the range; the default length must therefore differ
    // from it or come after it.
    static QStringList mp4Job(const QString& source, const QString& output,
                              const QString& length = QStringLiteral("00:00:04")) {
        return {QStringLiteral("-y"),
                QStringLiteral("-i"),
                source,
                QStringLiteral("-ss"),
                QStringLiteral("00:00:00"),
                QStringLiteral("-t"),
                length,
                QStringLiteral("-vcodec"),
                QStringLiteral("mpeg4"),
                QStringLiteral("-b"),
                QStringLiteral("512k"),
                QStringLiteral("-acodec"),
                QStringLiteral("libfaac"),
                QStringLiteral("-ac"),
                QStringLiteral("2"),
                QStringLiteral("-ar"),
                QStringLiteral("44100"),
                QStringLiteral("-s"),
                QStringLiteral("320*240"),
                output};
    }

    // Every probe writes to the same inadd.wmv, so a test that inspects that file has to do so
    // before it starts another probe.
    static QStringList probeJob(const QString& source) {
        return {QStringLiteral("-y"), QStringLiteral("-i"),    source,
                QStringLiteral("-t"), QStringLiteral("0.001"), path(QStringLiteral("inadd.wmv"))};
    }

    // Success needs more than exit code 0: the output must also contain "global" and none of the
    // failure words. The checks are EXPECTs, so the calling test goes on after a mismatch and
    // reports its other results too.
    static void expectSuccess(const fixtures::RunResult& result) {
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QStringLiteral("global")))
            << result.output.toStdString();
        EXPECT_TRUE(failureWordsIn(result.output).isEmpty()) << result.output.toStdString();
    }

    // Failure means exit code 1 exactly, the given message, and no "global", the word that
    // expectSuccess() requires. A run that crashes or ends with another code does not pass as an
    // orderly failure.
    static void expectFailure(const fixtures::RunResult& result, const QString& line) {
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(line)) << result.output.toStdString();
        EXPECT_FALSE(result.output.contains(QStringLiteral("global")))
            << result.output.toStdString();
    }

    static QTemporaryDir* dir_;
};

QTemporaryDir* QuodecDamaged::dir_ = nullptr;

// An entry that is absent or not a number reads as 0, so a missing duration fails the length check
// in expectWholeAndInStep().
double streamValue(const QString& file, const QString& stream, const QString& entry) {
    return streamInfo(file, stream, entry).value(entry).toDouble();
}

// Both streams start at 0 and last the clip's length: nothing lost, nothing shifted.
void expectWholeAndInStep(const QString& file, double seconds) {
    for (const QString& stream : {QStringLiteral("v:0"), QStringLiteral("a:0")}) {
        SCOPED_TRACE(stream.toStdString());
        EXPECT_NEAR(streamValue(file, stream, QStringLiteral("start_time")), 0.0, 0.05);
        EXPECT_NEAR(streamValue(file, stream, QStringLiteral("duration")), seconds, 0.15);
    }
}

} // namespace

TEST_F(QuodecDamaged, TimesOutOfOrderStillConvertWholeAndInStep) {
    struct Case {
        const char* name;
        std::function<qint64(const damaged_flv::Tag&)> time;
    };
    const Case cases[] = {
        {"one audio tag 500 ms ahead",
         [](const damaged_flv::Tag& tag) {
             // Only one tag moves, so the tag after it steps back in time. The clip needs at least
             // 41 audio tags, as numbers count from 0; with fewer, this case would leave the times
             // as they were.
             return tag.type == AudioTag && tag.number == 40 ? tag.milliseconds + 500
                                                             : tag.milliseconds;
         }},
        {"every time from 2 s on set back by 1.5 s",
         [](const damaged_flv::Tag& tag) {
             // The tag at 2000 ms becomes 500 ms, so times already used come round again, for
             // sound and picture alike.
             return tag.milliseconds >= 2000 ? tag.milliseconds - 1500 : tag.milliseconds;
         }},
        {"all times zero", [](const damaged_flv::Tag&) { return qint64{0}; }},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = damaged(QStringLiteral("times%1.flv").arg(number),
                                       damaged_flv::retimed(clip(), c.time));
        // The number goes up only here, after the source name has used it: the first case reads
        // times0.flv and writes times0.mp4. Separate names keep one case from being judged on
        // another's output.
        const QString output = path(QStringLiteral("times%1.mp4").arg(number++));
        const auto result = runQuodec(mp4Job(source, output));
        expectSuccess(result);
        EXPECT_TRUE(result.output.contains(QStringLiteral("note:"))) << "the repair is noted";
        expectWholeAndInStep(output, ClipSeconds);
    }
}

TEST_F(QuodecDamaged, AWrongFirstTimeNeitherSlowsTheProbeNorEmptiesTheOutput) {
    // The first audio tag claims 4.5 hours.
    const QString source = damaged(
        QStringLiteral("late.flv"), damaged_flv::retimed(clip(), [](const damaged_flv::Tag& tag) {
            return tag.type == AudioTag && tag.number == 0 ? qint64{16200000} : tag.milliseconds;
        }));
    // The explicit limit is what tests the speed: expectSuccess() requires the run to have
    // finished.
    const auto probe = runQuodec(probeJob(source), 20000);
    expectSuccess(probe);
    // The probe job asks for only 0.001 s of output, but the length it reports must be that of the
    // source, unaffected by the first tag's 4.5 hours.
    EXPECT_EQ(probeDurationText(probe.output), QStringLiteral("00:00:04"));

    const QString output = path(QStringLiteral("late.mp4"));
    expectSuccess(runQuodec(mp4Job(source, output), 30000));
    expectWholeAndInStep(output, ClipSeconds);
}

TEST_F(QuodecDamaged, NoPictureOrAnInputCutShortFailsTheRun) {
    // The picture changes codec after its first frame, so nothing decodes from 2 s on.
    const QString changed =
        damaged(QStringLiteral("changed.flv"), damaged_flv::videoCodecFrom(clip(), 1, 7));
    const QString soundOnly = path(QStringLiteral("changed.mp4"));
    QStringList job = mp4Job(changed, soundOnly, QStringLiteral("00:00:02"));
    // The job now covers 2 s to 4 s. From 0 the range would include video tag 0, which keeps its
    // codec id, and so a picture that can still be decoded.
    job.replace(job.indexOf(QStringLiteral("00:00:00")), QStringLiteral("00:00:02"));
    expectFailure(runQuodec(job), QStringLiteral("Unable to convert the video"));
    EXPECT_FALSE(QFile::exists(soundOnly)) << "a file without its picture is not kept";
    // QDir::Hidden is needed because the name looked for starts with a dot; without it entryList()
    // would leave such a file out and the check would pass whatever was there.
    EXPECT_TRUE(QDir(dir_->path())
                    .entryList({QStringLiteral(".changed.mp4.*")}, QDir::Files | QDir::Hidden)
                    .isEmpty())
        << "nor its part";

    // A download cut short: what was converted is published whole, then the run fails when it
    // is more than a second short of the range.
    struct Cut {
        int eighths; // of the file's bytes kept
        bool endedEarly;
    };
    const QByteArray whole = clip();
    // In a 4 s clip the cuts keep roughly 1 s, 2.5 s and 3.5 s. The first two fall more than a
    // second short; the last is only about half a second short and so counts as a success.
    for (const Cut& c : {Cut{2, true}, Cut{5, true}, Cut{7, false}}) {
        SCOPED_TRACE(c.eighths);
        const QString source = damaged(QStringLiteral("cut%1.flv").arg(c.eighths),
                                       whole.left(whole.size() * c.eighths / 8));
        const QString output = path(QStringLiteral("cut%1.mp4").arg(c.eighths));
        const auto result = runQuodec(mp4Job(source, output));
        if (!c.endedEarly) {
            expectSuccess(result);
            continue;
        }
        // The text stops before the last digit of the seconds, since the exact end depends on
        // where the cut falls among the tags.
        expectFailure(result, QStringLiteral("Unable to convert the whole range: the input ended "
                                             "at 0:00:0"));
        EXPECT_TRUE(result.output.contains(QStringLiteral(" of 0:00:04 (the part converted is "
                                                          "kept)")))
            << result.output.toStdString();
        const auto published = result.output.indexOf(QStringLiteral("Output file: ") + output);
        // indexOf() gives -1 for text it does not find, and -1 would satisfy the order check
        // below, so the line must be shown to exist first.
        ASSERT_GE(published, 0) << result.output.toStdString();
        EXPECT_LT(published, result.output.indexOf(QStringLiteral("Unable to convert the whole")));
        const double kept = formatDuration(output);
        // The lower bound follows the cut: 1.0 - 0.7 = 0.3 s for two eighths and 2.5 - 0.7 = 1.8 s
        // for five. The slack allows for bytes not being spread evenly over time. ClipSeconds is a
        // double, so the division loses nothing.
        EXPECT_GT(kept, ClipSeconds * c.eighths / 8 - 0.7);
        EXPECT_LT(kept, ClipSeconds - 1.0);
    }
}

// The last sound frame follows a gap of 300 ms: it keeps its time, and the sound its length.
TEST_F(QuodecDamaged, ALastSoundFrameAfterAGapKeepsItsTime) {
    // The same bytes are used to find the last tag and to retime it, so the number found refers to
    // the same tag in both steps.
    const QByteArray original = clip();
    int lastAudio = -1;
    for (const damaged_flv::Tag& tag : damaged_flv::tags(original)) {
        if (tag.type == AudioTag) {
            lastAudio = std::max(lastAudio, tag.number);
        }
    }
    // Also catches a clip without sound, where the number is still -1 and the retiming below would
    // change nothing.
    ASSERT_GE(lastAudio, 10);
    const QString source =
        damaged(QStringLiteral("lastgap.flv"),
                damaged_flv::retimed(original, [lastAudio](const damaged_flv::Tag& tag) {
                    return tag.type == AudioTag && tag.number == lastAudio ? tag.milliseconds + 300
                                                                           : tag.milliseconds;
                }));
    const QString output = path(QStringLiteral("lastgap.mp4"));
    // Built by hand instead of with mp4Job(), whose range of 4 s would end before the 4.3 s of
    // sound expected here.
    expectSuccess(runQuodec({QStringLiteral("-y"), QStringLiteral("-i"), source,
                             QStringLiteral("-vcodec"), QStringLiteral("mpeg4"),
                             QStringLiteral("-acodec"), QStringLiteral("libfaac"), output}));
    // About 4.3 s is expected. A sound track closed up over the gap would last about 4.0 s and
    // fall outside the tolerance of 0.15.
    EXPECT_NEAR(streamValue(output, QStringLiteral("a:0"), QStringLiteral("duration")),
                ClipSeconds + 0.3, 0.15);
    EXPECT_LT(formatDuration(output), ClipSeconds + 0.5);
}

TEST_F(QuodecDamaged, UnusualSoundRatesAndTinyPicturesConvert) {
    // 96 kHz AAC: Windows Media Audio goes no higher than 48 kHz.
    const QString highRate = path(QStringLiteral("high.flv"));
    ASSERT_TRUE(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc=size=160x120:rate=25:duration=1"),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=sample_rate=96000:duration=1"), QStringLiteral("-c:v"),
                        QStringLiteral("flv1"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                        QStringLiteral("-ar"), QStringLiteral("96000"), highRate}));
    expectSuccess(runQuodec(probeJob(highRate)));
    // Reads the file the probe has just written; the probe of the 1x1 clip further down uses the
    // same name.
    EXPECT_EQ(streamInfo(path(QStringLiteral("inadd.wmv")), QStringLiteral("a:0"),
                         QStringLiteral("sample_rate"))
                  .value(QStringLiteral("sample_rate")),
              QStringLiteral("48000"));

    // A 1x1 picture, no crop asked: probed as it is, converted at the encoder's even minimum.
    const QString dot = path(QStringLiteral("dot.flv"));
    ASSERT_TRUE(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc=size=1x1:rate=25:duration=1"),
                        QStringLiteral("-c:v"), QStringLiteral("flv1"), dot}));
    const auto probe = runQuodec(probeJob(dot));
    expectSuccess(probe);
    EXPECT_EQ(probeResolution(probe.output), std::make_pair(1, 1));
    const QString output = path(QStringLiteral("dot.mp4"));
    // No `-s` is given, so the output size has to come from the 1x1 source.
    expectSuccess(runQuodec({QStringLiteral("-y"), QStringLiteral("-i"), dot,
                             QStringLiteral("-vcodec"), QStringLiteral("mpeg4"), output}));
    const auto video =
        streamInfo(output, QStringLiteral("v:0"), QStringLiteral("width,height,nb_frames"));
    EXPECT_EQ(video.value(QStringLiteral("width")), QStringLiteral("2"));
    EXPECT_EQ(video.value(QStringLiteral("height")), QStringLiteral("2"));
    // One second at 25 pictures a second: none may be lost or added when the size changes.
    EXPECT_EQ(video.value(QStringLiteral("nb_frames")), QStringLiteral("25"));
}

TEST_F(QuodecDamaged, TwoRunsForOneNewOutputNeverShareTheFile) {
    const QString output = path(QStringLiteral("both.mp4"));
    // The processes are started directly because runQuodec() returns a finished result and could
    // not overlap two runs. The list also leaves out the `-y` that the other jobs pass.
    QStringList args{token(),
                     QStringLiteral("-i"),
                     path(QStringLiteral("clip.flv")),
                     QStringLiteral("-vcodec"),
                     QStringLiteral("mpeg4"),
                     output};
    QProcess first;
    QProcess second;
    // Both are started before either is waited for, otherwise the runs would follow one another
    // and never compete. The channels are merged so that readAll() returns messages from standard
    // error too.
    for (QProcess* run : {&first, &second}) {
        run->setProcessChannelMode(QProcess::MergedChannels);
        run->start(fixtures::exeDir() + QStringLiteral("/Quodec"), args);
    }
    for (QProcess* run : {&first, &second}) {
        ASSERT_TRUE(run->waitForFinished(60000));
    }
    const QString firstOutput = QString::fromUtf8(first.readAll());
    const QString secondOutput = QString::fromUtf8(second.readAll());
    // Each success counts 1, so the sum must be 1: 2 would mean both claimed the file, 0 that
    // neither wrote it. Which run wins is left to timing.
    EXPECT_EQ((first.exitCode() == 0 ? 1 : 0) + (second.exitCode() == 0 ? 1 : 0), 1)
        << firstOutput.toStdString() << "\n"
        << secondOutput.toStdString();
    // Relies on the check above: with exactly one success, the other run's output is the loser's.
    const QString& loser = first.exitCode() == 0 ? secondOutput : firstOutput;
    EXPECT_TRUE(loser.contains(QStringLiteral("Unable to write"))) << loser.toStdString();
    EXPECT_NEAR(formatDuration(output), ClipSeconds, 0.15) << "the winner's file is whole";
}

TEST_F(QuodecDamaged, FlippedBytesEndInASuccessOrOneFailureLine) {
    // Fixed seeds make a failure repeatable, and the trace names the seed. Each round flips 40
    // bits in a fresh copy of the clip.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        const QString source = damaged(QStringLiteral("flipped%1.flv").arg(seed),
                                       damaged_flv::flippedBytes(clip(), seed, 40));
        const QString output = path(QStringLiteral("flipped%1.mp4").arg(seed));
        const auto result = runQuodec(mp4Job(source, output), 30000);
        // Checked before the exit code, which says nothing about a run that has not ended. These
        // are ASSERTs, so a hang or an unexpected code ends the test without trying the remaining
        // seeds.
        ASSERT_TRUE(result.finished) << "no hang";
        ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.output.toStdString();
        if (result.exitCode == 0) {
            expectSuccess(result);
            // A run that reports success is held to the full standard despite the damage: both
            // streams start at 0 and last about 4 s.
            expectWholeAndInStep(output, ClipSeconds);
        } else {
            // A run that ends with 1 must say so in words the application recognises, not fail
            // silently.
            EXPECT_FALSE(failureWordsIn(result.output).isEmpty());
        }
    }
}
