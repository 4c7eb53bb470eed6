/*
 * Runs source files through a probe and into the job list, and checks the rows, records, refusals
 * and log lines that result. A shell script takes the transcoder's place, so each test decides
 * through small files beside the source what a probe prints and how it ends. The first fixture
 * probes one file, waits for it and passes the outcome to SourceAdder::accept. The second builds
 * on it and lets FileAddition run several probes at once, with accept called from its hand-over
 * callback. Both use real processes, so the tests wait with time limits and drive the Qt event
 * loop.
 */
#include "fake_prompter.h"
#include "jobs/file_addition.h"
#include "jobs/source_adder.h"
#include "jobs/source_probe.h"
#include "proc/quodec_contract.h"
#include "proc/tool_process.h"
#include "qt_printers.h"
#include "records/job_list_model.h"
#include "test_files.h"
#include "wait_until.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

// A stand-in transcoder prints, for a probe of SRC, whatever the test put into SRC.probe;
// SRC.run, when there, is run first (to crash, hang or fail on demand). Each probe notes its
// start and end in probes.log beside it.
const QByteArray FakeTranscoder = "here=$(dirname \"$0\")\n"
                                  "echo \"start $$ $(basename \"$4\")\" >> \"$here/probes.log\"\n"
                                  "[ -f \"$4.run\" ] && . \"$4.run\"\n"
                                  "cat \"$4.probe\" 2>/dev/null\n"
                                  "echo \"end $$ $(basename \"$4\")\" >> \"$here/probes.log\"\n"
                                  "exit 0";

// Gives each test its own folder tree, script, profiles and empty job list. Tests may change
// settings before calling add(), and accept() may change them too, as the destination test shows.
class SourceAdderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // home is made but home/TOVU is not, because the destination test needs the default
        // destination to be missing at first.
        for (const char* folder : {"exe", "data", "home", "src", "out"}) {
            QDir(temp.path()).mkpath(QString::fromLatin1(folder));
        }
        testfiles::writeScript(at("exe/Quodec"), FakeTranscoder);
        // The Fixed profile has no VBRN key on purpose: a record made from it shows the default of
        // 1200 kbps, while Auto gives its own 1000 kbps.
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
        // The script prints this file as the probe's output. The source itself holds only the five
        // bytes of "media".
        write(path + QStringLiteral(".probe"), output);
        return path;
    }
    // Probes one file and hands it to the adder, as the adding of a single file does.
    bool add(const QString& path) {
        // Blocks until the probe is done, then returns what accept() says: true when a row was
        // added, false when the file was refused.
        SourceProbe probe(adder.exeDir(), AbsoluteSourcePath(path), adder.dummyPath());
        probe.start();
        // An ASSERT cannot stand here, since it returns without a value and this function returns
        // bool.
        EXPECT_TRUE(waitUntil([&probe] { return probe.isDone(); }, 20000));
        return adder.accept(path, probe.outcome(), settings);
    }

    QTemporaryDir temp;
    JobListModel jobs;
    FakePrompter prompter;
    QStringList logged;
    // Must stay below temp, jobs, prompter and logged: members are initialised in the order of
    // declaration, and this initialiser uses the first three and keeps a callback that writes to
    // the fourth.
    SourceAdder adder{jobs, prompter, temp.filePath(QStringLiteral("exe")),
                      temp.filePath(QStringLiteral("data")),
                      [this](const QString& text) { logged << text; }};
    AddSettings settings;
};

// The length has a fraction that the job list drops: 00:03:25.40 is shown as 00:03:25.
const QByteArray GoodProbe = "Input #0, flv\n  Duration: 00:03:25.40, start: 0\n"
                             "Resolution:  400x 300\n";

} // namespace

TEST_F(SourceAdderTest, AcceptedFileBecomesARowWithItsRecord) {
    const QString path = source("clip.flv", GoodProbe);
    ASSERT_TRUE(add(path));
    ASSERT_EQ(jobs.rowCount(), 1);
    EXPECT_EQ(jobs.cell(0, JobListModel::SourceColumn), QStringLiteral("clip.flv"));
    // Five bytes round to zero megabytes, and a zero is left out, so only the unit remains.
    EXPECT_EQ(jobs.cell(0, JobListModel::FileSizeColumn), QStringLiteral(" MB"));
    EXPECT_EQ(jobs.cell(0, JobListModel::DurationColumn), QStringLiteral("00:03:25"));
    EXPECT_EQ(jobs.cell(0, JobListModel::DestinationColumn), QStringLiteral("clip.mp4"));
    EXPECT_EQ(jobs.cell(0, JobListModel::StatusColumn), QStringLiteral("ready"));
    const TStartRecord& r = jobs.record(0);
    EXPECT_EQ(r.SourcePath, path);
    EXPECT_EQ(r.StartTime, QStringLiteral("00:00:00"));
    EXPECT_EQ(r.Duration, QStringLiteral("00:03:25"));
    // The frame size of the source comes from the probe, while VideoSize below comes from the
    // profile. The two differ here, so a mix-up would show.
    EXPECT_EQ(r.Width, 400);
    EXPECT_EQ(r.Height, 300);
    EXPECT_EQ(r.VideoSize.text(), QStringLiteral("320*240"));
    EXPECT_EQ(r.VBR.text(), QStringLiteral("1200 kbps")); // missing key: the reader's default
    EXPECT_EQ(r.ProfileName.text(), QStringLiteral("Fixed (*.mp4)"));
    EXPECT_EQ(r.OutputExt.text(), QStringLiteral(".mp4"));
    EXPECT_EQ(r.OutputPath.text(), at("out/clip.mp4"));
    EXPECT_EQ(r.ZoomMode, 1);
    EXPECT_EQ(r.VolumePercent, 100);
    // The probe's output reaches the log whole, as one entry.
    EXPECT_EQ(logged, QStringList{QString::fromLatin1(GoodProbe)});
}

// Each output comes from a probe that ended normally, so the refusal rests on the text alone.
// "Unsupported codec" refuses a file even though its length and frame size are readable.
TEST_F(SourceAdderTest, RefusesWhatTheProbeDoesNotVouchFor) {
    // The fixed text stays; the detail says why, in words a user can act on.
    const struct {
        QByteArray output;
        const char* cause;
    } refused[] = {
        {"Input #0\n", "It is not a video file: no length could be read."},
        {"Duration: 00:00:00.40, start: 0\n", "It lasts less than one second."},
        {"Duration: 00:00:05.00\nResolution:  320x 240\nUnsupported codec\n", "Unsupported codec"},
        {"Unknown format: input \"/v/bad.flv\" is empty\n",
         "The file is empty.\nUnknown format: input \"/v/bad.flv\" is empty"},
        {"Unknown format: input \"/v/bad.flv\" is not a video or audio file that can be read "
         "(invalid data)\n",
         "It is not a video file.\nUnknown format: input \"/v/bad.flv\" is not a video or audio "
         "file that can be read (invalid data)"},
    };
    for (const auto& c : refused) {
        // Clears the messages of the round before, so that each check below sees exactly one.
        prompter.shown.clear();
        const QString path = source("bad.flv", c.output);
        EXPECT_FALSE(add(path)) << c.output.constData();
        EXPECT_EQ(prompter.texts(QStringLiteral("information")),
                  QStringList{QStringLiteral("Video or audio file: \"") + path +
                              QStringLiteral("\"  is not valid and fails to load. ")});
        EXPECT_EQ(prompter.details(QStringLiteral("information")),
                  QStringList{QString::fromUtf8(c.cause)});
    }
    EXPECT_EQ(jobs.rowCount(), 0);
    // One second is long enough.
    EXPECT_TRUE(add(source("ok.flv", "Duration: 00:00:01.00\n")));
}

TEST_F(SourceAdderTest, SilentProbeOrMissingSizeStillAddsTheFile) {
    // Under the Auto profile VideoSize follows the probe. Fixed would give 320*240 for each of
    // these files and hide the difference.
    settings.profileName = QStringLiteral("Auto (*.mp4)");
    ASSERT_TRUE(add(source("quiet.flv", "")));
    EXPECT_EQ(jobs.cell(0, JobListModel::DurationColumn), QStringLiteral("--:--:--"));
    EXPECT_EQ(jobs.record(0).VideoSize.text(), QStringLiteral("0x0"));
    // An empty output leaves no entry in the log.
    EXPECT_TRUE(logged.isEmpty());

    ASSERT_TRUE(add(source("nosize.flv", "Duration: 00:00:09.00\n")));
    EXPECT_EQ(jobs.record(1).VideoSize.text(), QStringLiteral("0x0"));
    ASSERT_TRUE(add(source("sized.flv", GoodProbe)));
    // A size taken from the probe is written with an "x", one from the profile keeps the profile's
    // own "*".
    EXPECT_EQ(jobs.record(2).VideoSize.text(), QStringLiteral("400x300")); // "Auto"
    EXPECT_EQ(jobs.record(2).VBR.text(), QStringLiteral("1000 kbps"));
}

// The name is checked against the files on disk at the time of adding. Here out/clip.mp4 exists,
// so the first row gets clip(new).mp4.
TEST_F(SourceAdderTest, OutputNamesNeverClashWithExistingFiles) {
    write(at("out/clip.mp4"), "x");
    ASSERT_TRUE(add(source("clip.flv", GoodProbe)));
    EXPECT_EQ(jobs.cell(0, JobListModel::DestinationColumn), QStringLiteral("clip(new).mp4"));
    ASSERT_TRUE(add(source("a.mp4.flv", GoodProbe)));
    // Only the source's last extension is dropped, so "a.mp4" stays as the stem and gets ".mp4"
    // once more.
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
    // accept() writes the folder it fell back to into the settings it was given, so the next add
    // starts from there.
    EXPECT_EQ(settings.destination, at("data"));
    EXPECT_EQ(jobs.record(1).OutputPath.text(), at("data/two.mp4"));
}

// The way the process ends counts before what it printed: late-crash.flv prints a good length and
// frame size and is refused all the same. The last two cases end normally, but their frame size
// line cannot be read, and the cause quotes that line.
TEST_F(SourceAdderTest, AProbeThatDoesNotEndNormallyRefusesTheFileAndSaysWhy) {
    struct Case {
        const char* name;
        QByteArray run;
        const char* cause;
    };
    // The script sources these lines in its own shell, so $$ is the probe's own process and an
    // exit ends the probe before it prints its .probe file.
    const Case cases[] = {
        {"crash.flv", "kill -SEGV $$", "The transcoder stopped unexpectedly."},
        {"late-crash.flv",
         "printf 'Duration: 00:00:05.00\\nResolution:  320x 240\\n'; kill -SEGV $$",
         "The transcoder stopped unexpectedly."},
        {"silent.flv", "exit 3", "The transcoder stopped unexpectedly (exit code 3)."},
        {"odd.flv", "printf 'Duration: 00:00:05.00\\nResolution:  4x0x 300\\n'; exit 0",
         "Its frame size cannot be read: \"Resolution:  4x0x 300\"."},
        {"wide.flv", "printf 'Duration: 00:00:05.00\\nResolution: 10000x  72\\n'; exit 0",
         "Its frame size cannot be read: \"Resolution: 10000x  72\"."},
    };
    for (const Case& c : cases) {
        prompter.shown.clear();
        // The .probe file is empty: whatever these probes print comes from their .run lines.
        const QString path = source(c.name, "");
        write(path + QStringLiteral(".run"), c.run);
        EXPECT_FALSE(add(path)) << c.name;
        EXPECT_EQ(prompter.texts(QStringLiteral("information")),
                  QStringList{QStringLiteral("Video or audio file: \"") + path +
                              QStringLiteral("\"  is not valid and fails to load. ")})
            << c.name;
        EXPECT_EQ(prompter.details(QStringLiteral("information")),
                  QStringList{QString::fromUtf8(c.cause)})
            << c.name;
    }
    EXPECT_EQ(jobs.rowCount(), 0);
    // What the tool printed before it went still reaches the log.
    EXPECT_TRUE(logged.join(QString()).contains(QStringLiteral("Resolution: 10000x  72")));
}

TEST_F(SourceAdderTest, MissingTranscoderNamesTheFile) {
    // With the program gone the probe cannot start at all. That is told through another kind of
    // prompt, with the bare file name instead of the quoted full path.
    QFile::remove(at("exe/Quodec"));
    EXPECT_FALSE(add(source("clip.flv", GoodProbe)));
    EXPECT_EQ(prompter.texts(QStringLiteral("message")),
              QStringList{QStringLiteral("Video or audio file: clip.flv  is not valid and fails "
                                         "to load.")});
}

TEST(FileSizeText, WholeMegabytesGroupedOrNothing) {
    // Fixes the locale so that the grouping does not depend on the machine's settings. The default
    // is process-wide and stays set for tests that run later in the same process.
    QLocale::setDefault(QLocale::c());
    // 5452595 bytes are about 5.2 MB and round to 5, while 400 KB are about 0.39 MB and round to a
    // zero that is not shown.
    EXPECT_EQ(fileSizeText(5452595), QStringLiteral("5 MB"));
    EXPECT_EQ(fileSizeText(400 * 1024), QStringLiteral(" MB"));
    EXPECT_EQ(fileSizeText(0), QStringLiteral(" MB"));
    EXPECT_EQ(fileSizeText(512 * 1024), QStringLiteral("1 MB")); // a half rounds up
    EXPECT_EQ(fileSizeText(1500LL * 1024 * 1024), QStringLiteral("1,500 MB"));
}

// A length of N/A does not refuse the file: it is shown as dashes, like the length of a silent
// probe. Hours may take more than two digits.
TEST_F(SourceAdderTest, UnknownAndVeryLongLengths) {
    ASSERT_TRUE(add(source("live.flv", "  Duration: N/A, start: 0.000000, bitrate: N/A\n"
                                       "Resolution:  320x 240\n")));
    ASSERT_TRUE(add(source("long.flv", "  Duration: 123:04:05.00, start: 0.000000\n"
                                       "Resolution:  320x 240\n")));
    // Indexed by row, in the order of the two adds above.
    const char* lengths[] = {"--:--:--", "123:04:05"};
    for (int row = 0; row < 2; ++row) {
        const QString length = QString::fromLatin1(lengths[row]);
        EXPECT_EQ(jobs.cell(row, JobListModel::DurationColumn), length);
        EXPECT_EQ(jobs.record(row).SourceDuration, length);
        EXPECT_EQ(jobs.record(row).Duration, length);
        EXPECT_EQ(jobs.record(row).Width, 320);
    }
}

namespace {

// Adding several files through FileAddition with the same stand-in transcoder.
class FileAdditionTest : public SourceAdderTest {
protected:
    // Runs the adding to its end; false when it did not end in time.
    bool addAll(const QStringList& paths, int parallel,
                const std::function<void(FileAddition&)>& meanwhile = {}) {
        // The callback refers to the object still being constructed here. That holds because it is
        // called only once the adding has been started.
        FileAddition addition(
            at("exe"), adder.dummyPath(),
            [this, &addition](const QString& path, const ProbeOutcome& outcome) {
                handedOver << QFileInfo(path).fileName();
                adder.accept(path, outcome, settings);
                // Runs after accept() but still inside the hand-over, so a test can act on the
                // addition at the moment a file's message has just been told.
                if (duringHandOver) {
                    duringHandOver(addition, path);
                }
            },
            parallel);
        addition.setProbeTimeLimit(probeLimitMs);
        QEventLoop loop;
        QObject::connect(&addition, &FileAddition::finished, &loop, &QEventLoop::quit);
        // Ends the wait after 20 seconds, so an adding that gets stuck makes this return false
        // instead of blocking the test run.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(20000);
        addition.start(paths);
        // Called after start() and before the event loop runs, so files appended here join an
        // adding that is under way.
        if (meanwhile) {
            meanwhile(addition);
        }
        // If the adding has already ended, finished() was emitted before the loop ran and its
        // quit() had no effect. Entering the loop then would wait for the time limit.
        if (!addition.isFinished()) {
            loop.exec();
        }
        return addition.isFinished();
    }

    // Lines of probes.log: "start PID NAME" / "end PID NAME".
    QStringList probeLog() const {
        return QString::fromUtf8(testfiles::readAll(at("exe/probes.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Replays the log, adding one for a start and taking one off for an end: start, start, end,
    // start gives 1, 2, 1, 2 and so 2. A probe that crashes, exits early or is stopped writes no
    // end line and would stay counted, so this suits only tests whose probes run to their end.
    int mostAtOnce() const {
        int now = 0;
        int most = 0;
        for (const QString& line : probeLog()) {
            now += line.startsWith(QStringLiteral("start")) ? 1 : -1;
            most = qMax(most, now);
        }
        return most;
    }
    QStringList sources() const {
        QStringList names;
        for (int row = 0; row < jobs.rowCount(); ++row) {
            names << jobs.cell(row, JobListModel::SourceColumn);
        }
        return names;
    }

    QStringList handedOver;
    // Tests with a hanging probe lower this before addAll(), which passes it on.
    int probeLimitMs = SourceProbe::TimeLimitMs;
    std::function<void(FileAddition&, const QString& path)> duringHandOver;
};

} // namespace

// Three probes run at a time, and a result that comes early has to wait for the files in front of
// it. Refused files keep their place too, so the two messages come in the order of the list.
TEST_F(FileAdditionTest, ProbesSideBySideButAddsInTheOrderGivenAndReportsEveryRefusal) {
    QStringList paths;
    const char* names[] = {"a.flv", "b.flv", "bad1.flv", "c.flv", "bad2.flv", "d.flv"};
    // Gives sleeps from 0.6 s for a.flv down to 0.1 s for d.flv. Of the first three, bad1.flv ends
    // first with 0.4 s, yet it must be handed over third.
    int slower = 6;
    for (const char* name : names) {
        const bool bad = QByteArray(name).startsWith("bad");
        const QString path = source(name, bad ? "Input #0\n" : GoodProbe);
        // Earlier files take longer, so they finish last.
        write(path + QStringLiteral(".run"), "sleep 0." + QByteArray::number(slower--));
        paths << path;
    }
    ASSERT_TRUE(addAll(paths, 3));

    EXPECT_EQ(handedOver,
              (QStringList{"a.flv", "b.flv", "bad1.flv", "c.flv", "bad2.flv", "d.flv"}));
    EXPECT_EQ(sources(), (QStringList{"a.flv", "b.flv", "c.flv", "d.flv"}));
    EXPECT_EQ(prompter.texts(QStringLiteral("information")).size(), 2);
    EXPECT_TRUE(prompter.texts(QStringLiteral("information")).first().contains(paths.at(2)));
    EXPECT_TRUE(prompter.texts(QStringLiteral("information")).last().contains(paths.at(4)));
    // More than one shows that probes really overlapped, and at most three that the limit held.
    EXPECT_GT(mostAtOnce(), 1);
    EXPECT_LE(mostAtOnce(), 3);
}

TEST_F(FileAdditionTest, FilesArrivingMeanwhileJoinInOrder) {
    const QString slow = source("slow.flv", GoodProbe);
    // Holds back the hand-over of bad.flv, which waits behind this file, so dropped.flv and
    // later.flv are already in the list when during-box.flv is appended.
    write(slow + QStringLiteral(".run"), "sleep 0.5");
    const QString bad = source("bad.flv", "Input #0\n");
    const QString dropped = source("dropped.flv", GoodProbe);
    const QString later = source("later.flv", GoodProbe);
    // Given while a refusal is being told, as a drop during its message box would be.
    const QString duringBox = source("during-box.flv", GoodProbe);
    // append() must still return true here, in the middle of a hand-over: the adding is not over
    // while a file is being told about.
    duringHandOver = [&](FileAddition& addition, const QString& path) {
        if (path == bad) {
            EXPECT_TRUE(addition.append({duringBox}));
        }
    };
    // The connection is made after start(), so a total of 2 from the start itself is not seen. Two
    // files given and two appended make 4, and during-box.flv makes it 5.
    QList<int> totals;
    ASSERT_TRUE(addAll({slow, bad}, 2, [&](FileAddition& addition) {
        QObject::connect(&addition, &FileAddition::probing,
                         [&totals](int, int total, const QString&) { totals << total; });
        EXPECT_TRUE(addition.append({dropped, later}));
    }));
    EXPECT_EQ(handedOver,
              (QStringList{"slow.flv", "bad.flv", "dropped.flv", "later.flv", "during-box.flv"}));
    EXPECT_EQ(sources(), (QStringList{"slow.flv", "dropped.flv", "later.flv", "during-box.flv"}));
    // The dialog's count grows with the list.
    EXPECT_EQ(totals.first(), 4);
    EXPECT_EQ(totals.last(), 5);
}

// The hanging file comes first, so fine.flv can be added only after the limit has stopped the
// probe in front of it.
TEST_F(FileAdditionTest, AHangingProbeIsStoppedAtItsLimitAndTheRestGoOn) {
    probeLimitMs = 500;
    const QString hangs = source("hangs.flv", GoodProbe);
    // exec puts sleep in the place of the shell, under the same process id. Otherwise stopping the
    // shell could leave the sleep running as its child.
    write(hangs + QStringLiteral(".run"), "exec sleep 30");
    const QString fine = source("fine.flv", GoodProbe);
    ASSERT_TRUE(addAll({hangs, fine}, 2));
    EXPECT_EQ(sources(), QStringList{"fine.flv"});
    EXPECT_EQ(prompter.texts(QStringLiteral("information")),
              QStringList{QStringLiteral("Video or audio file: \"") + hangs +
                          QStringLiteral("\"  is not valid and fails to load. ")});
    // The wording is fixed and does not follow the 500 ms set for this test.
    EXPECT_EQ(prompter.details(QStringLiteral("information")),
              QStringList{QStringLiteral("The transcoder did not answer in 10 s.")});
}

// Two probes run at a time: once first.flv is done, after.flv takes its place beside stuck.flv,
// and both hang. addAll() returning true also shows that a cancelled adding counts as finished.
TEST_F(FileAdditionTest, CancelStopsTheProbesAndKeepsWhatWasAdded) {
    const QString first = source("first.flv", GoodProbe);
    const QString stuck = source("stuck.flv", GoodProbe);
    write(stuck + QStringLiteral(".run"), "exec sleep 30");
    const QString after = source("after.flv", GoodProbe);
    write(after + QStringLiteral(".run"), "exec sleep 30");
    ASSERT_TRUE(addAll({first, stuck, after}, 2, [](FileAddition& addition) {
        // The delay leaves first.flv time to be probed and added. With the addition as context
        // object, the call is dropped should the addition be destroyed earlier.
        QTimer::singleShot(600, &addition, [&addition] { addition.cancel(); });
    }));
    EXPECT_EQ(sources(), QStringList{"first.flv"});
    EXPECT_TRUE(prompter.shown.empty()); // a cancelled file is no refusal

    // The stopped probes go within their grace period.
    QDeadlineTimer deadline(ToolProcess::StopGraceMs + 3000);
    // Takes the process id from each start line and sends signal 0, which delivers nothing and
    // only tells whether the process exists. The id still fits after the exec in the .run files.
    auto anyAlive = [this] {
        for (const QString& line : probeLog()) {
            const pid_t pid = line.section(QLatin1Char(' '), 1, 1).toInt();
            if (line.startsWith(QStringLiteral("start")) && ::kill(pid, 0) == 0) {
                return true;
            }
        }
        return false;
    };
    while (anyAlive() && !deadline.hasExpired()) {
        // An ended child still exists for kill() until it has been reaped, and Qt does that from
        // its event handling, so a loop that merely slept could wait in vain.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() leaves out objects waiting for deleteLater() here, so their deletion is
        // asked for separately.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(anyAlive());
}

// A source of sound only (the probe gives a length but no frame size) becomes music for the
// iPod: an .m4a output whatever the profile's extension, and "audio only" in the row's Duration
// tooltip. A probe that printed nothing vouches for no such thing.
TEST_F(SourceAdderTest, SoundOnlySourceBecomesAnM4aJob) {
    // The selected profile is still "Fixed (*.mp4)", so the .m4a can only come from the missing
    // frame size.
    ASSERT_TRUE(add(source("radio.flv", "Input #0, flv\n  Duration: 00:30:00.00, start: 0\n")));
    const TStartRecord& r = jobs.record(0);
    EXPECT_EQ(r.OutputExt.text(), QStringLiteral(".m4a"));
    EXPECT_EQ(r.OutputPath.text(), at("out/radio.m4a"));
    EXPECT_EQ(jobs.cell(0, JobListModel::DestinationColumn), QStringLiteral("radio.m4a"));
    const QModelIndex duration = jobs.index(0, JobListModel::DurationColumn);
    EXPECT_EQ(jobs.data(duration, Qt::DisplayRole).toString(), QStringLiteral("00:30:00"));
    EXPECT_EQ(jobs.data(duration, Qt::ToolTipRole).toString(), QStringLiteral("audio only"));

    // No output at all gives neither length nor frame size, so the profile's .mp4 stays and the
    // tooltip repeats the cell's dashes.
    ASSERT_TRUE(add(source("quiet.flv", "")));
    EXPECT_EQ(jobs.record(1).OutputExt.text(), QStringLiteral(".mp4"));
    EXPECT_EQ(jobs.data(jobs.index(1, JobListModel::DurationColumn), Qt::ToolTipRole).toString(),
              QStringLiteral("--:--:--"));
    // With a frame size the tooltip is again just the length.
    ASSERT_TRUE(add(source("clip.flv", GoodProbe)));
    EXPECT_EQ(jobs.data(jobs.index(2, JobListModel::DurationColumn), Qt::ToolTipRole).toString(),
              QStringLiteral("00:03:25"));
}
