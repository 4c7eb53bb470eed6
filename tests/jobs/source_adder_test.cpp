#include "fake_prompter.h"
#include "jobs/conversion_error.h"
#include "jobs/job_list_model.h"
#include "jobs/source_adder.h"
#include "qt_printers.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A stand-in transcoder prints, for a probe of SRC, whatever the test put into SRC.probe.
const QByteArray FakeTranscoder = "cat \"$4.probe\" 2>/dev/null\n"
                                  "exit 0";

class SourceAdderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        for (const char* folder : {"exe", "data", "home", "src", "out"}) {
            QDir(temp.path()).mkpath(QString::fromLatin1(folder));
        }
        testfiles::writeScript(at("exe/Quodec"), FakeTranscoder);
        write(at("profiles.ini"), "[Auto (*.mp4)]\r\nVideoSize=Auto\r\nVBRN=1000 kbps\r\n"
                                  "[Fixed (*.mp4)]\r\nVideoSize=320*240\r\nVideoCodec=mpeg4\r\n");
        settings.profileFile = at("profiles.ini");
        settings.profileName = QStringLiteral("Fixed (*.mp4)");
        settings.destination = at("out");
        settings.defaultDestination = at("home/TOVU");
    }

    QString at(const char* relative) const { return temp.filePath(QString::fromLatin1(relative)); }
    static void write(const QString& path, const QByteArray& bytes) {
        testfiles::writeAll(path, bytes);
    }
    // A source file whose probe prints `output`.
    QString source(const char* name, const QByteArray& output) {
        const QString path = temp.filePath(QStringLiteral("src/") + QString::fromLatin1(name));
        write(path, "media");
        write(path + QStringLiteral(".probe"), output);
        return path;
    }
    bool add(const QString& path) { return adder.addFile(path, settings); }

    QTemporaryDir temp;
    JobListModel jobs;
    FakePrompter prompter;
    QStringList logged;
    SourceAdder adder{jobs, prompter, temp.filePath(QStringLiteral("exe")),
                      temp.filePath(QStringLiteral("data")),
                      [this](const QString& text) { logged << text; }};
    AddSettings settings;
};

const QByteArray GoodProbe = "Input #0, flv\n  Duration: 00:03:25.40, start: 0\n"
                             "Resolution:  400x 300\n";

} // namespace

TEST_F(SourceAdderTest, AcceptedFileBecomesARowWithItsRecord) {
    const QString path = source("clip.flv", GoodProbe);
    ASSERT_TRUE(add(path));
    ASSERT_EQ(jobs.rowCount(), 1);
    EXPECT_EQ(jobs.cell(0, JobListModel::SourceColumn), QStringLiteral("clip.flv"));
    EXPECT_EQ(jobs.cell(0, JobListModel::FileSizeColumn), QStringLiteral(" MB"));
    EXPECT_EQ(jobs.cell(0, JobListModel::DurationColumn), QStringLiteral("00:03:25"));
    EXPECT_EQ(jobs.cell(0, JobListModel::DestinationColumn), QStringLiteral("clip.mp4"));
    EXPECT_EQ(jobs.cell(0, JobListModel::StatusColumn), QStringLiteral("ready"));
    const TStartRecord& r = jobs.record(0);
    EXPECT_EQ(r.SourcePath, path);
    EXPECT_EQ(r.StartTime, QStringLiteral("00:00:00"));
    EXPECT_EQ(r.Duration, QStringLiteral("00:03:25"));
    EXPECT_EQ(r.Width, 400);
    EXPECT_EQ(r.Height, 300);
    EXPECT_EQ(r.VideoSize.text(), QStringLiteral("320*240"));
    EXPECT_EQ(r.VBR.text(), QStringLiteral("1200 kbps")); // missing key: the reader's default
    EXPECT_EQ(r.ProfileName.text(), QStringLiteral("Fixed (*.mp4)"));
    EXPECT_EQ(r.OutputExt.text(), QStringLiteral(".mp4"));
    EXPECT_EQ(r.OutputPath.text(), at("out/clip.mp4"));
    EXPECT_EQ(r.ZoomMode, 1);
    EXPECT_EQ(r.VolumePercent, 100);
    EXPECT_EQ(logged, QStringList{QString::fromLatin1(GoodProbe)});
}

TEST_F(SourceAdderTest, RefusesWhatTheProbeDoesNotVouchFor) {
    const QByteArray refused[] = {
        "Input #0\n",                        // no duration
        "Duration: 00:00:00.40, start: 0\n", // shorter than a second
        "Duration: 00:00:05.00\nResolution:  320x 240\nUnsupported codec\n",
    };
    for (const QByteArray& output : refused) {
        prompter.shown.clear();
        const QString path = source("bad.flv", output);
        EXPECT_FALSE(add(path)) << output.constData();
        EXPECT_EQ(prompter.texts(QStringLiteral("information")),
                  QStringList{QStringLiteral("Video or audio file: \"") + path +
                              QStringLiteral("\"  is not valid and fails to load. ")});
    }
    EXPECT_EQ(jobs.rowCount(), 0);
    // One second is long enough.
    EXPECT_TRUE(add(source("ok.flv", "Duration: 00:00:01.00\n")));
}

TEST_F(SourceAdderTest, SilentProbeOrMissingSizeStillAddsTheFile) {
    settings.profileName = QStringLiteral("Auto (*.mp4)");
    ASSERT_TRUE(add(source("quiet.flv", "")));
    EXPECT_EQ(jobs.cell(0, JobListModel::DurationColumn), QStringLiteral("--:--:--"));
    EXPECT_EQ(jobs.record(0).VideoSize.text(), QStringLiteral("0x0"));
    EXPECT_TRUE(logged.isEmpty());

    ASSERT_TRUE(add(source("nosize.flv", "Duration: 00:00:09.00\n")));
    EXPECT_EQ(jobs.record(1).VideoSize.text(), QStringLiteral("0x0"));
    ASSERT_TRUE(add(source("sized.flv", GoodProbe)));
    EXPECT_EQ(jobs.record(2).VideoSize.text(), QStringLiteral("400x300")); // "Auto"
    EXPECT_EQ(jobs.record(2).VBR.text(), QStringLiteral("1000 kbps"));
}

TEST_F(SourceAdderTest, OutputNamesNeverClashWithExistingFiles) {
    write(at("out/clip.mp4"), "x");
    ASSERT_TRUE(add(source("clip.flv", GoodProbe)));
    EXPECT_EQ(jobs.cell(0, JobListModel::DestinationColumn), QStringLiteral("clip(new).mp4"));
    ASSERT_TRUE(add(source("a.mp4.flv", GoodProbe)));
    EXPECT_EQ(jobs.cell(1, JobListModel::DestinationColumn), QStringLiteral("a.mp4.mp4"));
    // Adding the same file twice gives the same name: neither output exists yet.
    ASSERT_TRUE(add(source("clip.flv", GoodProbe)));
    EXPECT_EQ(jobs.cell(2, JobListModel::DestinationColumn), QStringLiteral("clip(new).mp4"));
}

TEST_F(SourceAdderTest, DestinationCheckRunsOnEveryAdd) {
    // The default destination is made when it is missing.
    settings.destination = settings.defaultDestination;
    ASSERT_TRUE(add(source("one.flv", GoodProbe)));
    EXPECT_TRUE(QFileInfo(at("home/TOVU")).isDir());
    EXPECT_EQ(jobs.record(0).OutputPath.text(), at("home/TOVU/one.mp4"));

    // Another missing folder gives way to UserDataDir, and the box follows.
    settings.destination = at("gone");
    ASSERT_TRUE(add(source("two.flv", GoodProbe)));
    EXPECT_EQ(settings.destination, at("data"));
    EXPECT_EQ(jobs.record(1).OutputPath.text(), at("data/two.mp4"));
}

TEST_F(SourceAdderTest, AFrameSizeThatIsNoNumberIsAConversionError) {
    EXPECT_THROW(add(source("odd.flv", "Duration: 00:00:05.00\nResolution:  4x0x 300\n")),
                 ConversionError);
    EXPECT_EQ(jobs.rowCount(), 0);
}

TEST_F(SourceAdderTest, MissingTranscoderNamesTheFile) {
    QFile::remove(at("exe/Quodec"));
    EXPECT_FALSE(add(source("clip.flv", GoodProbe)));
    EXPECT_EQ(prompter.texts(QStringLiteral("message")),
              QStringList{QStringLiteral("Video or audio file: clip.flv  is not valid and fails "
                                         "to load.")});
}

TEST(FileSizeText, WholeMegabytesGroupedOrNothing) {
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(fileSizeText(5452595), QStringLiteral("5 MB"));
    EXPECT_EQ(fileSizeText(400 * 1024), QStringLiteral(" MB"));
    EXPECT_EQ(fileSizeText(0), QStringLiteral(" MB"));
    EXPECT_EQ(fileSizeText(512 * 1024), QStringLiteral("1 MB")); // a half rounds up
    EXPECT_EQ(fileSizeText(1500LL * 1024 * 1024), QStringLiteral("1,500 MB"));
}

TEST_F(SourceAdderTest, UnknownAndVeryLongLengths) {
    ASSERT_TRUE(add(source("live.flv", "  Duration: N/A, start: 0.000000, bitrate: N/A\n"
                                       "Resolution:  320x 240\n")));
    ASSERT_TRUE(add(source("long.flv", "  Duration: 123:04:05.00, start: 0.000000\n"
                                       "Resolution:  320x 240\n")));
    const char* lengths[] = {"--:--:--", "123:04:05"};
    for (int row = 0; row < 2; ++row) {
        const QString length = QString::fromLatin1(lengths[row]);
        EXPECT_EQ(jobs.cell(row, JobListModel::DurationColumn), length);
        EXPECT_EQ(jobs.record(row).SourceDuration, length);
        EXPECT_EQ(jobs.record(row).Duration, length);
        EXPECT_EQ(jobs.record(row).Width, 320);
    }
}
