// The transcoder as the application starts it for a probe and for a snapshot, and how it
// refuses what it cannot do: the launch token, bad inputs, bad command lines.

#include "quodec_runner.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quodec_test;

namespace {

// The clips are made once and shared by all tests here, and nothing is cleared between tests. Each
// test therefore gives its outputs names of its own, as a leftover under a shared name would upset
// the checks that a refused job left no file.
class QuodecProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        // The tests read these numbers back: 3 seconds becomes the duration 00:00:03, 400 by 300
        // becomes the resolution, and a crop of 300 rows takes away the whole height.
        fixtures::ClipShape clip;
        clip.seconds = 3.0;
        clip.width = 400;
        clip.height = 300;
        ASSERT_TRUE(fixtures::makeClip(path("clip.flv"), clip));
        fixtures::ClipShape sound;
        sound.seconds = 2.0;
        // Without a picture stream the probe has no size to report, which ProbeOfSoundOnly relies
        // on.
        sound.video = false;
        ASSERT_TRUE(fixtures::makeClip(path("sound.mp3"), sound));
        // Four seconds put second 2 inside the clip and second 30 well past its end, which the two
        // snapshot tests need.
        ASSERT_TRUE(makeRampClip(path("ramp.flv"), 4.0));
    }
    // Deleting the QTemporaryDir also removes the folder with every clip and output in it.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Only builds a name inside the shared folder and creates nothing, so it also serves for files
    // that must not exist. It needs dir_, so it can't be called before SetUpTestSuite has run.
    static QString path(const QString& name) { return dir_->filePath(name); }

    static QTemporaryDir* dir_;
};

QTemporaryDir* QuodecProbe::dir_ = nullptr;

// A probe is an ordinary conversion cut to a thousandth of a second, so the tool has to open the
// source and report on it while writing next to nothing to the dummy file.
QStringList probeArgs(const QString& source, const QString& dummy) {
    return {QStringLiteral("-y"), QStringLiteral("-i"),    source,
            QStringLiteral("-t"), QStringLiteral("0.001"), dummy};
}

} // namespace

TEST_F(QuodecProbe, RefusesToRunWithoutTheLaunchToken) {
    const QString quodec = fixtures::exeDir() + QStringLiteral("/Quodec");
    // The token has to match exactly as the first argument. The lower-case entry catches a
    // comparison that ignores case, and the one with an added X catches a comparison of the
    // beginning only. The lists go through fixtures::run so that each case decides its own first
    // argument.
    const QStringList cases[] = {
        {},
        {QStringLiteral("-y"), QStringLiteral("-i"), path("clip.flv"), path("x.mp4")},
        {token().toLower(), QStringLiteral("-i"), path("clip.flv"), path("x.mp4")},
        {token() + QStringLiteral("X"), QStringLiteral("-i"), path("clip.flv"), path("x.mp4")},
    };
    for (const QStringList& args : cases) {
        const auto result = fixtures::run(quodec, args, 10000);
        EXPECT_TRUE(result.finished);
        // Exit code 2 is kept for a bad launch; jobs that start with the token and then fail are
        // expected to end with 1.
        EXPECT_EQ(result.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        // A single newline means exactly one line of output, and that line must still hold a word
        // the application takes for a failure.
        EXPECT_EQ(result.output.count(QLatin1Char('\n')), 1) << result.output.toStdString();
        EXPECT_FALSE(failureWordsIn(result.output).isEmpty());
    }
    // One check after the loop is enough, because every case that names an output names this one.
    EXPECT_FALSE(QFileInfo::exists(path("x.mp4")));
}

TEST_F(QuodecProbe, ProbeOfAGoodFile) {
    const QString dummy = path("inadd.wmv");
    const auto result = runQuodec(probeArgs(path("clip.flv"), dummy), 30000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_EQ(probeDurationText(result.output), QStringLiteral("00:00:03"))
        << result.output.toStdString();
    // The raw text is checked for its padding, two spaces before 400 and one before 300. The
    // parsed numbers below would not show a change in that layout.
    EXPECT_TRUE(result.output.contains(QStringLiteral("Resolution:  400x 300")));
    const auto size = probeResolution(result.output);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->first, 400);
    EXPECT_EQ(size->second, 300);
    // This word marks a job that ran to its end: the tests for refused and stopped jobs check that
    // it is absent.
    EXPECT_TRUE(result.output.contains(QStringLiteral("global")));
    EXPECT_TRUE(failureWordsIn(result.output).isEmpty()) << result.output.toStdString();
    // A tiny file: one picture and a blink of sound.
    EXPECT_TRUE(QFileInfo::exists(dummy));
    // QFileInfo gives a missing file the size 0, which would pass this limit, so the check for
    // existence above is needed too.
    EXPECT_LT(QFileInfo(dummy).size(), 100 * 1024);
}

TEST_F(QuodecProbe, ProbeOfSoundOnly) {
    const auto result = runQuodec(probeArgs(path("sound.mp3"), path("sound.wmv")), 30000);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_EQ(probeDurationText(result.output), QStringLiteral("00:00:02"));
    // The line must be missing altogether, not present with a size of zero.
    EXPECT_FALSE(result.output.contains(QStringLiteral("Resolution:")));
    EXPECT_TRUE(failureWordsIn(result.output).isEmpty()) << result.output.toStdString();
}

TEST_F(QuodecProbe, ProbeOfFilesThatAreNotMedia) {
    QFile text(path("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("These are notes, not a video.\n");
    text.close();
    // The name says FLV but the 4096 equal bytes hold no such header, so the extension alone must
    // not get a file accepted.
    QFile fake(path("fake.flv"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write(QByteArray(4096, 'x'));
    fake.close();
    // A playlist naming another file must not make the tool read that file.
    QFile playlist(path("playlist.flv"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    // The entry points at a real, playable clip. A tool that followed it would succeed and print a
    // duration, so the refusal expected below proves that it was not followed.
    playlist.write(QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\nfile://%1\n"
                                  "#EXT-X-ENDLIST\n")
                       .arg(path("clip.flv"))
                       .toUtf8());
    playlist.close();
    QFile empty(path("empty.flv"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_TRUE(QDir(dir_->path()).mkdir(QStringLiteral("folder.flv")));

    struct Case {
        QString source;
        QString word; // one of the probe's refusal words
    };
    // The words separate three situations: nothing at that path, a file that opens but is not
    // recognised as media, and a path that exists but can't be read as a file.
    const Case cases[] = {
        {path("missing.flv"), QStringLiteral("no such file")},
        {path("notes.txt"), QStringLiteral("Unknown format")},
        {path("fake.flv"), QStringLiteral("Unknown format")},
        {path("empty.flv"), QStringLiteral("Unknown format")},
        {path("playlist.flv"), QStringLiteral("Unknown format")},
        {path("folder.flv"), QStringLiteral("Unable")},
    };
    for (const auto& c : cases) {
        // All cases can share this dummy name because none of them may create it.
        const QString dummy = path("refused.wmv");
        const auto result = runQuodec(probeArgs(c.source, dummy), 30000);
        EXPECT_TRUE(result.finished);
        EXPECT_NE(result.exitCode, 0) << c.source.toStdString();
        EXPECT_TRUE(result.output.contains(c.word)) << result.output.toStdString();
        EXPECT_FALSE(result.output.contains(QStringLiteral("global")));
        EXPECT_FALSE(result.output.contains(QStringLiteral("Duration:")));
        EXPECT_FALSE(QFileInfo::exists(dummy)) << c.source.toStdString();
    }
}

TEST_F(QuodecProbe, FailureLinesAndExitCodes) {
    const QString source = path("clip.flv");
    struct Case {
        QStringList args;
        QString word;
        QString output; // must not be left behind
    };
    // The later cases use valid options that can't work together or with this source. mpeg4 is a
    // real encoder but not for sound, wmv2 is one that doesn't go into MP4, cropping 300 rows from
    // a height of 300 leaves nothing, and second 60 lies beyond a 3 second clip. Each case has its
    // own output name, so a file left behind points to the case that made it.
    const Case cases[] = {
        {{QStringLiteral("-i"), source, QStringLiteral("-deinterlace"), path("a.mp4")},
         QStringLiteral("Unknown option"),
         path("a.mp4")},
        {{QStringLiteral("-i"), source, QStringLiteral("-s"), QStringLiteral("big"), path("b.mp4")},
         QStringLiteral("Incorrect"),
         path("b.mp4")},
        {{QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-vcodec"),
          QStringLiteral("nosuchcodec"), path("c.mp4")},
         QStringLiteral("Unknown video encoder"),
         path("c.mp4")},
        {{QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-acodec"),
          QStringLiteral("mpeg4"), path("d.mp4")},
         QStringLiteral("Unknown audio encoder"),
         path("d.mp4")},
        {{QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-vcodec"),
          QStringLiteral("wmv2"), path("e.mp4")},
         QStringLiteral("Unable"),
         path("e.mp4")},
        {{QStringLiteral("-y"), QStringLiteral("-i"), source, path("no-folder/f.mp4")},
         QStringLiteral("Unable"),
         path("no-folder/f.mp4")},
        {{QStringLiteral("-y"), QStringLiteral("-i"), source, path("g.xyz")},
         QStringLiteral("Unable"),
         path("g.xyz")},
        {{QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-croptop"),
          QStringLiteral("300"), path("h.mp4")},
         QStringLiteral("Unable"),
         path("h.mp4")},
        {{QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-ss"),
          QStringLiteral("60"), path("i.mp4")},
         QStringLiteral("Unable"),
         path("i.mp4")},
        {{QStringLiteral("-y"), QStringLiteral("-i"), path("missing.flv"), path("j.mp4")},
         QStringLiteral("Unable"),
         path("j.mp4")},
    };
    for (const auto& c : cases) {
        const auto result = runQuodec(c.args, 30000);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(result.output.contains(c.word)) << result.output.toStdString();
        EXPECT_FALSE(result.output.contains(QStringLiteral("global")));
        EXPECT_FALSE(QFileInfo::exists(c.output)) << c.output.toStdString();
    }
}

TEST_F(QuodecProbe, NeverWritesOverItsInputOrAnUnnamedExistingFile) {
    const QString copy = path("copy.flv");
    // Works on a copy, so that a failure here can't damage the clip the other tests read.
    ASSERT_TRUE(QFile::copy(path("clip.flv"), copy));
    const QByteArray before = fileBytes(copy);

    // With -y given, the file's mere existence is no reason to refuse. What remains is that input
    // and output are the same file.
    auto result = runQuodec({QStringLiteral("-y"), QStringLiteral("-i"), copy, QStringLiteral("-f"),
                             QStringLiteral("flv"), copy});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.contains(QStringLiteral("Unable"))) << result.output.toStdString();
    // Comparing the bytes also catches a tool that reports failure after it has already emptied or
    // changed the file.
    EXPECT_EQ(fileBytes(copy), before);

    // Without -y an existing file stays as it is.
    const QString existing = path("existing.mp4");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    result = runQuodec({QStringLiteral("-i"), path("clip.flv"), existing});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.contains(QStringLiteral("Unable"))) << result.output.toStdString();
    EXPECT_EQ(fileBytes(existing), QByteArray("keep me"));
}

TEST_F(QuodecProbe, SnapshotWritesTheFrameAtTheSecond) {
    const QString bitmap = path("ramp.flv-2.bmp");
    const auto result =
        runQuodec({QStringLiteral("-i"), path("ramp.flv"), QStringLiteral("-f"),
                   QStringLiteral("image2"), QStringLiteral("-t"), QStringLiteral("0.0001"),
                   QStringLiteral("-ss"), QStringLiteral("2"), bitmap},
                  30000);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // Stops here if there is no bitmap, since everything below reads it.
    ASSERT_TRUE(QFileInfo::exists(bitmap));
    const auto info =
        streamInfo(bitmap, QStringLiteral("v:0"), QStringLiteral("codec_name,width,height"));
    EXPECT_EQ(info.value(QStringLiteral("codec_name")), QStringLiteral("bmp"));
    EXPECT_EQ(info.value(QStringLiteral("width")), QStringLiteral("160"));
    EXPECT_EQ(info.value(QStringLiteral("height")), QStringLiteral("120"));
    // The ramp's brightness at second 2 is 116 (limited range), about 116 in gray; a frame of
    // another second would be at least 50 away.
    const auto rows = rowLumas(bitmap, 0.0, dir_->path());
    // One value for each of the 120 picture rows; the average below runs over rows 0 to 120 and
    // needs them all.
    ASSERT_EQ(rows.size(), 120u);
    // Accepts 110 to 122, far narrower than the distance of 50 to the frame of another second.
    EXPECT_NEAR(meanLuma(rows, 0, 120), 116.0, 6.0);
}

TEST_F(QuodecProbe, SnapshotPastTheEndFails) {
    const QString bitmap = path("ramp.flv-30.bmp");
    const auto result =
        runQuodec({QStringLiteral("-i"), path("ramp.flv"), QStringLiteral("-f"),
                   QStringLiteral("image2"), QStringLiteral("-t"), QStringLiteral("0.0001"),
                   QStringLiteral("-ss"), QStringLiteral("30"), bitmap},
                  30000);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(failureWordsIn(result.output).isEmpty()) << result.output.toStdString();
    // Seeking to second 30 of a 4 second clip finds no frame, and not even an empty bitmap may
    // remain.
    EXPECT_FALSE(QFileInfo::exists(bitmap));
}

TEST_F(QuodecProbe, StoppedConversionLeavesNoFile) {
    // A slow job: the small clip blown up to 1280x720 H.264.
    const QString output = path("stopped.mp4");
    // Run through QProcess directly because the job has to be stopped midway, so the token is
    // passed by hand. If an assertion leaves the test early, the destructor kills the process.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(fixtures::exeDir() + QStringLiteral("/Quodec"),
                  {token(), QStringLiteral("-y"), QStringLiteral("-i"), path("clip.flv"),
                   QStringLiteral("-vcodec"), QStringLiteral("libx264"), QStringLiteral("-threads"),
                   QStringLiteral("1"), QStringLiteral("-s"), QStringLiteral("1280*720"), output});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray seen;
    const QDeadlineTimer deadline(30000);
    // Waits for the first progress report, which shows that the conversion is under way. The loop
    // also ends when the process does or after 30 seconds. Output is collected in one buffer
    // because a read may split the word.
    while (!seen.contains("time=") && process.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        process.waitForReadyRead(100);
        seen += process.readAll();
    }
    ASSERT_TRUE(seen.contains("time=")) << seen.toStdString();
    // Progress was seen but the job is already over, so there is nothing left to stop; that says
    // nothing about the tool and counts as skipped.
    if (process.state() != QProcess::Running) {
        GTEST_SKIP() << "the job ended before it could be stopped";
    }
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    seen += process.readAll();
    // On Unix terminate() sends SIGTERM, and a process killed by it would be reported as
    // CrashExit. NormalExit with code 1 means the tool caught the request, cleaned up and left by
    // itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(seen.contains("Error")) << seen.toStdString();
    EXPECT_FALSE(seen.contains("global"));
    EXPECT_FALSE(QFileInfo::exists(output));
}
