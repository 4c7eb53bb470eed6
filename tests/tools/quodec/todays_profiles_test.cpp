// The profiles for today's devices end to end: the job a source gets from each profile, the
// command the application builds for it, and the real transcoder running that command on
// small FLV sources, one of H.264 High as cameras and sites made it and one of flv1.

#include "convert/convert_command.h"
#include "profiles/bit_rate.h"
#include "profiles/profile_store.h"
#include "quodec_runner.h"
#include "records/start_record.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quodec_test;

namespace {

// The size is kept beside the file name because it is used twice, to generate the clip and to fill
// in the job, and the two must agree.
struct Source {
    const char* name;
    int width;
    int height;
};

// One source is larger than the 1280x720 box and has its 16:9 shape, the other is smaller than it,
// so the pair covers both scaling down and leaving the size alone.
const Source H264High{"h264-high.flv", 1600, 900};
const Source Flv1{"flv1.flv", 320, 240};

class QuodecTodaysProfiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        const QString size1 = QStringLiteral("%1x%2").arg(H264High.width).arg(H264High.height);
        // High profile, yuv420p and AAC make this the source whose picture can be copied. Changing
        // any of them may turn the one expected copy into an encoding.
        ASSERT_TRUE(ffmpeg(
            {QStringLiteral("-f"),         QStringLiteral("lavfi"),
             QStringLiteral("-i"),         QStringLiteral("testsrc2=s=%1:r=30:d=1").arg(size1),
             QStringLiteral("-f"),         QStringLiteral("lavfi"),
             QStringLiteral("-i"),         QStringLiteral("sine=d=1:r=44100"),
             QStringLiteral("-ac"),        QStringLiteral("2"),
             QStringLiteral("-pix_fmt"),   QStringLiteral("yuv420p"),
             QStringLiteral("-c:v"),       QStringLiteral("libx264"),
             QStringLiteral("-profile:v"), QStringLiteral("high"),
             QStringLiteral("-preset"),    QStringLiteral("veryfast"),
             QStringLiteral("-c:a"),       QStringLiteral("aac"),
             QStringLiteral("-b:a"),       QStringLiteral("96k"),
             path(H264High.name)}));
        // flv1 with MP3 matches none of the expected outputs, so each profile has to encode this
        // source.
        ASSERT_TRUE(
            ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc2=s=%1x%2:r=30:d=1").arg(Flv1.width).arg(Flv1.height),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=d=1:r=44100"), QStringLiteral("-ac"), QStringLiteral("2"),
                    QStringLiteral("-c:v"), QStringLiteral("flv1"), QStringLiteral("-c:a"),
                    QStringLiteral("libmp3lame"), path(Flv1.name)}));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString path(const char* name) { return dir_->filePath(QString::fromLatin1(name)); }

    // The job the application adds for the source with the profile at Normal quality.
    static TStartRecord jobFor(const QString& profile, const Source& source, int number) {
        TStartRecord record;
        record.SourcePath = path(source.name);
        record.SourceDuration = QStringLiteral("00:00:01");
        record.StartTime = QStringLiteral("00:00:00");
        record.Duration = QStringLiteral("00:00:01");
        record.Width = source.width;
        record.Height = source.height;
        const QString ini = QStringLiteral(MOVARO_CONFIG_INI);
        // The settings come from the application's own configuration file, so an edit to a profile
        // there shows up in this test. They must be applied before the size is looked at below,
        // because they fill in VideoSize.
        ProfileStore::readJobSettings(ini, profile, Quality::Normal, Quality::Normal)
            .applyTo(record);
        record.CopyAllowed = ProfileStore::readCopyAllowed(ini, profile);
        // "Auto" means the source's own size and is replaced by real numbers, 1600x900 for the
        // larger source, before the command is built.
        if (record.VideoSize.text() == QStringLiteral("Auto")) {
            record.VideoSize = QStringLiteral("%1x%2").arg(source.width).arg(source.height);
        }
        record.ProfileName = profile;
        record.OutputExt = QStringLiteral(".mp4");
        record.OutputPath = dir_->filePath(QStringLiteral("out%1.mp4").arg(number));
        record.ZoomMode = 1;
        // 100 leaves the loudness as it is; another volume would by itself force the sound to be
        // encoded.
        record.VolumePercent = 100;
        return record;
    }

    static QTemporaryDir* dir_;
};

QTemporaryDir* QuodecTodaysProfiles::dir_ = nullptr;

} // namespace

TEST_F(QuodecTodaysProfiles, EachProfileMakesThePictureItPromisesAndCopiesWhatFits) {
    // The three profiles are found by position, right after the iPod ones. Adding or reordering
    // built-in names there would make this test run other profiles than its rows describe.
    const QString keep = BuiltInProfile::names().at(BuiltInProfile::IpodCount);
    const QString hd = BuiltInProfile::names().at(BuiltInProfile::IpodCount + 1);
    const QString hevc = BuiltInProfile::names().at(BuiltInProfile::IpodCount + 2);
    struct Case {
        QString profile;
        Source source;
        const char* codec;
        const char* profileName;
        const char* tag;
        int width;
        int height;
        bool pictureCopied;
    };
    // Only the first row can copy: the source is H.264 High and the profile keeps its size. The
    // second must scale 1600x900 by 0.8 to 1280x720 and the third changes the codec, so both
    // encode.
    const Case cases[] = {
        {keep, H264High, "h264", "High", "avc1", 1600, 900, true},
        {hd, H264High, "h264", "High", "avc1", 1280, 720, false},
        {hevc, H264High, "hevc", "Main", "hvc1", 1600, 900, false},
        // Small pictures keep their size: a box never enlarges.
        {keep, Flv1, "h264", "High", "avc1", 320, 240, false},
        {hd, Flv1, "h264", "High", "avc1", 320, 240, false},
        {hevc, Flv1, "hevc", "Main", "hvc1", 320, 240, false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.profile + QLatin1Char(' ') + QLatin1String(c.source.name)).toStdString());
        // The running number gives each row its own output file, so no row can pass on a file left
        // by an earlier one.
        TStartRecord record = jobFor(c.profile, c.source, number++);
        const ToolCommand command = BuildConvertCommand(record);
        // The application's own arguments, less the token the runner puts in front.
        const auto result = runQuodec(command.arguments.mid(1), 240000);
        ASSERT_EQ(result.exitCode, 0) << command.text.toStdString() << "\n"
                                      << result.output.toStdString();
        // Compared as equal and not just looked for, so a copy where encoding is due fails as well
        // as a missing copy.
        EXPECT_EQ(result.output.contains(QStringLiteral("picture copied")), c.pictureCopied)
            << result.output.toStdString();

        const QString output = record.OutputPath;
        // From here on the finished file is examined, independent of what the transcoder printed
        // about it.
        const auto video = streamInfo(output, QStringLiteral("v:0"),
                                      QStringLiteral("codec_name,profile,codec_tag_string,width,"
                                                     "height,pix_fmt"));
        EXPECT_EQ(video.value(QStringLiteral("codec_name")), QLatin1String(c.codec));
        EXPECT_EQ(video.value(QStringLiteral("profile")), QLatin1String(c.profileName));
        EXPECT_EQ(video.value(QStringLiteral("codec_tag_string")), QLatin1String(c.tag));
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), c.width);
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), c.height);
        // 8-bit 4:2:0 is checked apart from the profile name, since the pixel format is what a
        // decoder has to handle.
        EXPECT_EQ(video.value(QStringLiteral("pix_fmt")), QStringLiteral("yuv420p"));
        const auto audio =
            streamInfo(output, QStringLiteral("a:0"), QStringLiteral("codec_name,profile"));
        EXPECT_EQ(audio.value(QStringLiteral("codec_name")), QStringLiteral("aac"));
        EXPECT_EQ(audio.value(QStringLiteral("profile")), QStringLiteral("LC"));

        // Fast start: the index comes before the media.
        QByteArrayList boxes;
        for (const Atom& atom : topLevelAtoms(output)) {
            boxes << atom.type;
        }
        // indexOf gives -1 for a box that isn't there. A missing "mdat" fails this line, but a
        // missing "moov" would pass it as -1, so the next check has to demand an index of at least
        // 0.
        EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat")) << boxes.join(' ').toStdString();
        EXPECT_GE(boxes.indexOf("moov"), 0);

        // Every frame decodes without a complaint.
        const auto decoded = fixtures::run(QStringLiteral("ffmpeg"),
                                           {QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-i"), output, QStringLiteral("-f"),
                                            QStringLiteral("null"), QStringLiteral("-")},
                                           120000);
        // Both checks are needed: the exit code shows that the run finished, and the empty output
        // at -v error shows that no frame was reported as damaged.
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_TRUE(decoded.output.trimmed().isEmpty()) << decoded.output.toStdString();
    }
}
