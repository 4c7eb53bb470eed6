// From added file to converted file with the real transcoder: files are probed and added,
// Start converts them, and the outputs are checked with ffprobe.
#include "app/mainfrm.h"
#include "convert/log_frm.h"
#include "fake_prompter.h"
#include "fake_services.h"
#include "flv_edit.h"
#include "jobs/job_list_file.h"
#include "jobs/job_list_journal.h"
#include "jobs/job_list_view.h"
#include "jobs/name_editor.h"
#include "main_window_fixture.h"
#include "media_fixtures.h"
#include "platform/termination_signals.h"
#include "qt_printers.h"
#include "records/job_list_model.h"
#include "scripted_dialogs.h"
#include "test_files.h"
#include "wait_until.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The files an output is being written under until it is whole (".NAME.PID.part").
QFileInfoList partsOf(const QString& output) {
    // For one.mp4 the pattern is ".one.mp4.*.part". The leading dot makes these hidden files,
    // which QDir leaves out unless Hidden is asked for.
    const QFileInfo info(output);
    return QDir(info.absolutePath())
        .entryInfoList({QLatin1Char('.') + info.fileName() + QStringLiteral(".*.part")},
                       QDir::Files | QDir::Hidden);
}

// Bytes written so far of an output being made.
qint64 partBytes(const QString& output) {
    // Returns 0 while no part exists, so a value above 0 tells a test that the tool has really
    // begun to write.
    const QFileInfoList parts = partsOf(output);
    return parts.isEmpty() ? 0 : parts.first().size();
}

// The transcoder children of this test process (started by the window under test).
std::vector<pid_t> transcoderChildren(const QString& exeDir) {
    // Finds the tools through /proc, matching both the parent's id and the program file, so that
    // tools started by other processes are not counted.
    std::vector<pid_t> children;
    // The link /proc/PID/exe names the resolved file, so the tool's path has to be resolved too
    // before the two can be compared.
    const QString tool = QFileInfo(exeDir + QStringLiteral("/Quodec")).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid) {
            continue;
        }
        // A process may end between the listing and this open; it is then passed over.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // Fields after the command name: state, then the parent's id.
        const QByteArray line = stat.readAll();
        // The command name stands in brackets and may itself hold spaces or brackets, so the split
        // starts after the last closing one. "812 (my tool) S 700 1" gives "S", "700", "1", with
        // the parent at index 1. An empty read leaves one empty field and is dropped by the size
        // check.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // A child that has been forked but does not run the tool yet still shows the test's own
        // program here, and an ended one waiting to be reaped shows none, so neither is counted.
        if (rest.size() > 1 && rest[1].toInt() == getpid() &&
            QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == tool) {
            children.push_back(pid);
        }
    }
    return children;
}

// The last figure an ffmpeg filter printed after `key` ("crop=", "mean_volume: ").
QString lastFilterFigure(const QString& path, const QString& filter, bool video,
                         const QString& key) {
    // The file is decoded through the filter and thrown away; only the figures that the filter
    // logs are wanted. The stream that is not measured is left out with -an or -vn.
    const fixtures::RunResult result = fixtures::run(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), path,
         video ? QStringLiteral("-vf") : QStringLiteral("-af"), filter,
         video ? QStringLiteral("-an") : QStringLiteral("-vn"), QStringLiteral("-f"),
         QStringLiteral("null"), QStringLiteral("-")});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // A filter such as cropdetect prints a line again and again as it goes, and the last one takes
    // in the most frames.
    const qsizetype at = result.output.lastIndexOf(key);
    if (at < 0) {
        ADD_FAILURE() << "no " << key.toStdString() << " in " << result.output.toStdString();
        return {};
    }
    const qsizetype from = at + key.size();
    qsizetype to = from;
    while (to < result.output.size() && !result.output.at(to).isSpace()) {
        ++to;
    }
    return result.output.mid(from, to - from);
}

// Runs the window with the real tool from fixtures::exeDir() and a home inside a temporary folder.
// The window is declared last and so destroyed first, while the prompter, dialogs and other
// services it points to still exist.
class ConvertEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(QFileInfo::exists(fixtures::exeDir() + QStringLiteral("/Quodec")));
        services.prompter = &prompter;
        services.killer = &killer;
        services.folderOpener = &opener;
        services.dialogs = &dialogs;
        services.exeDir = fixtures::exeDir();
        services.home = temp.filePath(QStringLiteral("home"));
        QDir().mkpath(services.home);
        window = std::make_unique<TForm1>(services);
        ASSERT_FALSE(window->startupFailed());
        window->show();
    }

    // Builds a path only; the file has to be made by the test.
    QString source(const QString& name) const { return temp.filePath(name); }
    QString status(int row) const { return window->jobs().cell(row, JobListModel::StatusColumn); }

    // Presses Start and waits until every job has ended. A run that hangs fails.
    void runBatch() {
        // The flag is connected before the click and disconnected before this local goes away,
        // since the window outlives the call and may run again.
        bool ended = false;
        const QMetaObject::Connection over =
            QObject::connect(window.get(), &TForm1::runEnded, [&ended] { ended = true; });
        window->findChild<QToolButton*>(QStringLiteral("startButton"))->click();
        const QDeadlineTimer limit(120000);
        // The window, its tools' output and the tests' own watch timers are all served by this
        // thread's event loop, so it has to be turned here for anything to move.
        while (!ended && window->runUnderWay() && !limit.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QObject::disconnect(over);
        EXPECT_TRUE(ended || !window->runUnderWay()) << "the batch did not end in time";
    }

    QTemporaryDir temp;
    FakePrompter prompter;
    testwindow::FakeKiller killer;
    testwindow::FakeOpener opener;
    ScriptedDialogs dialogs;
    MainWindowServices services;
    std::unique_ptr<TForm1> window;
};

} // namespace

TEST_F(ConvertEndToEnd, AddsConvertsAndSkipsFinishedJobs) {
    fixtures::ClipShape small;
    small.seconds = 2;
    small.width = 400;
    small.height = 300;
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("one.flv")), small));
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("two.flv"))));
    // Bears a video's extension but holds plain text, so it is the probe and not the name that
    // must reject it.
    QFile text(source(QStringLiteral("notes.flv")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a video\n");
    text.close();

    testwindow::addAndWait(*window,
                           {source(QStringLiteral("one.flv")), source(QStringLiteral("notes.flv")),
                            source(QStringLiteral("two.flv"))});
    // Three files went in and two rows came out, so two.flv, given third, is row 1.
    ASSERT_EQ(window->jobs().rowCount(), 2);
    EXPECT_EQ(window->jobs().cell(0, JobListModel::SourceColumn), QStringLiteral("one.flv"));
    EXPECT_EQ(window->jobs().cell(0, JobListModel::DurationColumn), QStringLiteral("00:00:02"));
    EXPECT_EQ(window->jobs().record(0).Width, 400);
    EXPECT_EQ(window->jobs().record(0).Height, 300);
    EXPECT_EQ(prompter.texts(QStringLiteral("information")),
              QStringList{QStringLiteral("Video or audio file: \"") +
                          source(QStringLiteral("notes.flv")) +
                          QStringLiteral("\"  is not valid and fails to load. ")});
    const QString destination = services.home + QStringLiteral("/TOVU");
    EXPECT_EQ(window->jobs().record(0).OutputPath.text(), destination + QStringLiteral("/one.mp4"));
    EXPECT_TRUE(window->findChild<QToolButton*>(QStringLiteral("startButton"))->isEnabled());

    runBatch();
    EXPECT_EQ(status(0), QStringLiteral("100%"));
    EXPECT_EQ(status(1), QStringLiteral("100%"));
    for (const QString& name : {QStringLiteral("one.mp4"), QStringLiteral("two.mp4")}) {
        const QString output = destination + QLatin1Char('/') + name;
        ASSERT_TRUE(QFileInfo::exists(output)) << output.toStdString();
        // The 400x300 source comes out at 320x240, the size a new job has when no setting was
        // touched.
        EXPECT_EQ(fixtures::probe(output, QStringLiteral("stream=codec_name,width,height"),
                                  QStringLiteral("v:0")),
                  QStringLiteral("codec_name=mpeg4\nwidth=320\nheight=240\n"));
        EXPECT_EQ(fixtures::probe(output, QStringLiteral("stream=codec_name,sample_rate,channels"),
                                  QStringLiteral("a:0")),
                  QStringLiteral("codec_name=aac\nsample_rate=44100\nchannels=2\n"));
    }

    // Finished jobs are left out of the next run: nothing is converted again.
    const QDateTime written = QFileInfo(destination + QStringLiteral("/one.mp4")).lastModified();
    // With both rows finished there is nothing to do, and runBatch accepts a run that is not under
    // way. The unchanged time stamp then shows that the file was not written again.
    runBatch();
    EXPECT_EQ(QDir(destination).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(QFileInfo(destination + QStringLiteral("/one.mp4")).lastModified(), written);
}

TEST_F(ConvertEndToEnd, AKilledTranscoderFailsItsJobLeavesNoFileAndTheRunGoesOn) {
    // Long enough to be still converting when the timer below looks, yet small and at a low frame
    // rate so that the clip is quick to make.
    fixtures::ClipShape longer;
    longer.seconds = 60;
    longer.width = 160;
    longer.height = 120;
    longer.fps = 10;
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("long.flv")), longer));
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("short.flv"))));
    testwindow::addAndWait(
        *window, {source(QStringLiteral("long.flv")), source(QStringLiteral("short.flv"))});
    ASSERT_EQ(window->jobs().rowCount(), 2);
    const QString output = window->jobs().record(0).OutputPath;
    // One file at a time: only the first job's transcoder runs when it is killed.
    auto* filesAtOnce = window->findChild<QComboBox*>(QStringLiteral("filesAtOnceBox"));
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    filesAtOnce->setCurrentIndex(filesAtOnce->findText(QStringLiteral("1")));
    emit filesAtOnce->activated(filesAtOnce->currentIndex());

    // As soon as the first job's transcoder has written part of its file, it dies.
    bool killed = false;
    QTimer watch;
    // Waits for a percentage below 100% together with bytes on disk, so that the kill hits a job
    // with something to clean up.
    QObject::connect(&watch, &QTimer::timeout, window.get(), [&] {
        if (status(0).endsWith(QLatin1Char('%')) && status(0) != QStringLiteral("100%") &&
            partBytes(output) > 0) {
            const std::vector<pid_t> children = transcoderChildren(services.exeDir);
            for (pid_t pid : children) {
                ::kill(pid, SIGKILL);
            }
            // If the tool was not found on this tick, the timer keeps running and tries again.
            if (!children.empty()) {
                killed = true;
                watch.stop();
            }
        }
    });
    watch.start(20);
    runBatch();
    ASSERT_TRUE(killed) << "the job ended before its transcoder could be killed";
    // These dashes are what the status column shows for a job that failed.
    EXPECT_EQ(status(0), QStringLiteral(" -  -  -  "));
    EXPECT_FALSE(QFileInfo::exists(output)) << "a broken partial file was left";
    EXPECT_TRUE(partsOf(output).isEmpty()) << "the killed tool's part was left";
    // One tool's death must cost only its own job: the second is started afterwards and ends
    // whole.
    EXPECT_EQ(status(1), QStringLiteral("100%"));
}

// A 16:9 picture letterboxed into 640x480 by black bars of 60 rows, cropped 60/60 and kept in
// its proportions into 320*240: the picture comes out 320x180 between bars of 30 rows, not
// stretched to fill the frame.
TEST_F(ConvertEndToEnd, CroppedBarsUnderKeepOriginalKeepThePicturesShape) {
    const QString letterboxed = source(QStringLiteral("letterboxed.flv"));
    // The grey picture is 640x360 and pad puts it at row 60 of a 640x480 frame: 60 + 360 + 60 =
    // 480.
    const fixtures::RunResult made = fixtures::run(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("color=c=gray:size=640x360:rate=25:duration=1"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-vf"),
         QStringLiteral("pad=640:480:0:60:black"), QStringLiteral("-c:v"), QStringLiteral("flv1"),
         QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), letterboxed},
        120000);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    testwindow::addAndWait(*window, {letterboxed});
    ASSERT_EQ(window->jobs().rowCount(), 1);
    ASSERT_EQ(window->jobs().record(0).VideoSize.text(), QStringLiteral("320*240"));

    // Queued before the button is clicked, because the script is carried out on the dialog which
    // that click opens.
    dialogs.scripts.push_back([](QDialog& d) {
        d.findChild<QSpinBox*>(QStringLiteral("Upedit"))->setValue(60);
        d.findChild<QSpinBox*>(QStringLiteral("downedit"))->setValue(60);
        d.findChild<QPushButton*>(QStringLiteral("suiButton2"))->click();
    });
    window->findChild<QToolButton*>(QStringLiteral("CropBtn"))->click();
    ASSERT_EQ(window->jobs().record(0).ZoomMode, 1);
    ASSERT_EQ(window->jobs().record(0).CropTop.text(), QStringLiteral("60"));

    runBatch();
    ASSERT_EQ(status(0), QStringLiteral("100%"));
    const QString output = services.home + QStringLiteral("/TOVU/letterboxed.mp4");
    EXPECT_EQ(fixtures::probe(output, QStringLiteral("stream=width,height"), QStringLiteral("v:0")),
              QStringLiteral("width=320\nheight=240\n"));
    // cropdetect prints width:height:x:y. The 640x360 picture halved is 320x180, and (240 - 180) /
    // 2 leaves 30 rows above it. A picture stretched to fill the frame would give 320:240:0:0.
    EXPECT_EQ(lastFilterFigure(output, QStringLiteral("cropdetect=limit=24:round=2:reset=0"), true,
                               QStringLiteral("crop=")),
              QStringLiteral("320:180:0:30"));
}

// A volume of 200 doubles the amplitude: the level rises by 6 dB.
TEST_F(ConvertEndToEnd, VolumeOfTwoHundredDoublesTheLevel) {
    fixtures::ClipShape clip;
    clip.seconds = 2;
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("plain.flv")), clip));
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("loud.flv")), clip));
    testwindow::addAndWait(
        *window, {source(QStringLiteral("plain.flv")), source(QStringLiteral("loud.flv"))});
    ASSERT_EQ(window->jobs().rowCount(), 2);
    // The effect is meant for row 1 alone; plain.flv stays at its own level as the reference. Were
    // both rows changed, the difference measured below would be about 0 dB.
    window->selection().select(window->jobs().index(1, 0),
                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialogs.scripts.push_back([](QDialog& d) {
        d.findChild<QSlider*>(QStringLiteral("TrackBar1"))->setValue(200);
        d.findChild<QPushButton*>(QStringLiteral("okBtn"))->click();
    });
    window->findChild<QToolButton*>(QStringLiteral("effectBtn"))->click();
    ASSERT_EQ(window->jobs().record(1).VolumePercent, 200);

    runBatch();
    ASSERT_EQ(status(0), QStringLiteral("100%"));
    ASSERT_EQ(status(1), QStringLiteral("100%"));
    // Measures the converted file, not the source, so both figures have passed through the same
    // encoder and its influence largely cancels out in the difference.
    const auto meanVolume = [this](const QString& name) {
        return lastFilterFigure(services.home + QStringLiteral("/TOVU/") + name,
                                QStringLiteral("volumedetect"), false,
                                QStringLiteral("mean_volume: "))
            .toDouble();
    };
    const double plain = meanVolume(QStringLiteral("plain.mp4"));
    const double loud = meanVolume(QStringLiteral("loud.mp4"));
    // Twice the amplitude is 20 * log10(2) = 6.02 dB. The margin of 1 dB allows for lossy
    // encoding.
    EXPECT_NEAR(loud - plain, 6.02, 1.0) << "plain " << plain << " dB, loud " << loud << " dB";
}

namespace {

// Ends tools by name as the application does, but only the children of this test process, so
// the tools of other tests running at the same time are never touched.
class OwnChildrenKiller final : public ProcessKiller {
public:
    explicit OwnChildrenKiller(QString exeDir)
        : exeDir_(std::move(exeDir)) {}
    // Answers only to the transcoder's name and returns false for others or when no child runs.
    // With several children, the result is that of the last kill.
    bool killByName(const QString& exeName) override {
        bool killed = false;
        if (exeName == QStringLiteral("Quodec")) {
            for (pid_t pid : transcoderChildren(exeDir_)) {
                killed = ::kill(pid, SIGKILL) == 0;
            }
        }
        return killed;
    }

private:
    QString exeDir_;
};

} // namespace

TEST_F(ConvertEndToEnd, SigtermDuringAConversionStopsTheToolAndSavesTheHistory) {
    OwnChildrenKiller ownKiller(services.exeDir);
    // The window took its services when it was built, so it has to be built anew for the changed
    // killer and home to count.
    window.reset();
    services.killer = &ownKiller;
    // A home of its own: the window of SetUp saved its history into the first one.
    services.home = temp.filePath(QStringLiteral("signalled"));
    ASSERT_TRUE(QDir().mkpath(services.home));
    window = std::make_unique<TForm1>(services);
    ASSERT_FALSE(window->startupFailed());
    window->show();
    const QString historyFile = window->folders().DestinationIni;
    // Starting from an empty history, what is read at the end can only have come from this
    // session.
    ASSERT_EQ(testfiles::readAll(historyFile), QByteArray());

    fixtures::ClipShape longClip;
    longClip.seconds = 120;
    longClip.width = 160;
    longClip.height = 120;
    longClip.fps = 10;
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("long.flv")), longClip));
    testwindow::addAndWait(*window, {source(QStringLiteral("long.flv"))});
    ASSERT_EQ(window->jobs().rowCount(), 1);

    const QString output = window->jobs().record(0).OutputPath;

    // Wired as the program's entry wires it.
    TerminationSignals termination;
    // This object has to exist before the signal is raised below: by default SIGTERM would end the
    // whole test process.
    QObject::connect(&termination, &TerminationSignals::received, window.get(),
                     &TForm1::terminationRequested);
    bool quitRequested = false;
    QObject::connect(window.get(), &TForm1::quitRequested,
                     [&quitRequested] { quitRequested = true; });
    QTimer watch;
    // Sends the signal to this very process once a transcoder child is running. The timer is
    // stopped first, so that it goes out once.
    QObject::connect(&watch, &QTimer::timeout, window.get(), [&] {
        if (!transcoderChildren(services.exeDir).empty()) {
            watch.stop();
            ::kill(::getpid(), SIGTERM);
        }
    });
    watch.start(20);
    runBatch();

    // The run ended at the signal, without a question, and the window asked to quit.
    EXPECT_TRUE(quitRequested);
    // A signal must not wait for someone to answer: closing by hand during a job asks a question,
    // this path does not.
    EXPECT_TRUE(prompter.texts(QStringLiteral("confirm")).isEmpty());
    EXPECT_NE(status(0), QStringLiteral("100%"));
    EXPECT_FALSE(QFileInfo::exists(output)) << output.toStdString();
    window.reset(); // what leaving the event loop does in the program
    // The history is compared whole: one line, the destination folder, ended by CR LF.
    EXPECT_EQ(testfiles::readAll(historyFile),
              (services.home + QStringLiteral("/TOVU\r\n")).toUtf8());
    // A killed child remains in /proc until it is reaped, and that needs the event loop, so it is
    // given up to 5 s.
    const QDeadlineTimer limit(5000);
    while (!transcoderChildren(services.exeDir).empty() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_TRUE(transcoderChildren(services.exeDir).empty());
}

TEST_F(ConvertEndToEnd, ClosingDuringAConversionLeavesNoFileNoToolAndSavesTheHistory) {
    fixtures::ClipShape longClip;
    longClip.seconds = 120;
    longClip.width = 160;
    longClip.height = 120;
    longClip.fps = 10;
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("long.flv")), longClip));
    testwindow::addAndWait(*window, {source(QStringLiteral("long.flv"))});
    ASSERT_EQ(window->jobs().rowCount(), 1);
    const QString output = window->jobs().record(0).OutputPath;
    const QString historyFile = window->folders().DestinationIni;

    // Once the transcoder has written part of the file, the window is closed and the
    // question answered Yes.
    prompter.confirmAnswers.push_back(true);
    bool closed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, window.get(), [&] {
        // Bytes in the part file show that there is something to remove, and the flag keeps the
        // window from being closed twice.
        if (!closed && partBytes(output) > 0 && status(0) != QStringLiteral("ready")) {
            closed = true;
            watch.stop();
            window->closeBtnClick();
        }
    });
    watch.start(20);
    runBatch();

    ASSERT_TRUE(closed) << "the conversion ended before the window could be closed";
    // One question is expected; the answer queued above is the one it takes.
    EXPECT_EQ(prompter.texts(QStringLiteral("confirm")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(output)) << output.toStdString();
    EXPECT_TRUE(partsOf(output).isEmpty());
    // Checked at once, without a wait as after the signal: by the time the run is over, the tool
    // must be gone.
    EXPECT_TRUE(transcoderChildren(services.exeDir).empty());
    window.reset();
    EXPECT_TRUE(testfiles::readAll(historyFile).contains(services.home.toUtf8() + "/TOVU\r\n"));
}

TEST_F(ConvertEndToEnd, AFileWhoseNameIsNotUtf8IsDroppedAddedAndConverted) {
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("made.flv"))));
    // The bytes E9 and FF are not valid UTF-8 where they stand, so no QString can carry this name
    // back to the file unchanged.
    const QByteArray raw = QFile::encodeName(temp.path()) + "/caf\xe9 \xff.flv";
    // The plain C call is used because it takes the raw bytes; QFile would encode the name from a
    // QString.
    ASSERT_EQ(::rename(QFile::encodeName(source(QStringLiteral("made.flv"))).constData(),
                       raw.constData()),
              0);
    QMimeData mime;
    // The URL is made from the raw bytes, with the slashes kept, so the name travels as
    // caf%E9%20%FF.flv and nothing is lost on the way.
    mime.setUrls({QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"))});
    // As a drop on the list hands it over: the name becomes a path the program can use.
    auto* list = window->findChild<JobListView*>(QStringLiteral("listview"));
    ASSERT_NE(list, nullptr);
    window->filesDropped(droppedLocalFiles(&mime, list->aliasFolder()));
    // Adding goes on after filesDropped has returned, since the files are probed while events are
    // processed.
    ASSERT_TRUE(waitUntil([&] { return !window->addingUnderWay(); }, 30000));

    ASSERT_EQ(window->jobs().rowCount(), 1)
        << prompter.texts(QStringLiteral("information")).join(QLatin1Char('\n')).toStdString();
    // Each of the two bytes that cannot be decoded is shown as one replacement character, U+FFFD.
    const QString shown = QStringLiteral("caf") + QChar(0xFFFD) + QStringLiteral(" ") +
                          QChar(0xFFFD) + QStringLiteral(".flv");
    EXPECT_EQ(window->jobs().cell(0, JobListModel::SourceColumn), shown);
    runBatch();
    EXPECT_EQ(status(0), QStringLiteral("100%"));
    EXPECT_TRUE(QFileInfo::exists(window->jobs().record(0).OutputPath));
    // Qt cannot list the file, so the folder's own clean-up would leave it behind.
    ::unlink(raw.constData());
}

TEST_F(ConvertEndToEnd, ChosenProfileLevelsAndATypedNameReachTheOutputs) {
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("first.flv"))));
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("second.flv"))));
    testwindow::addAndWait(
        *window, {source(QStringLiteral("first.flv")), source(QStringLiteral("second.flv"))});
    ASSERT_EQ(window->jobs().rowCount(), 2);

    // The user picks the profile and both levels with both rows selected.
    window->selection().select(window->jobs().index(0, 0),
                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Select without Clear adds to the selection, so row 0 stays selected along with row 1.
    window->selection().select(window->jobs().index(1, 0),
                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Picks an item as a user would: the index is set, then activated is emitted by hand because
    // setCurrentIndex does not do so. A missing item fails the test, but the ASSERT leaves only
    // this lambda and the test goes on.
    const auto choose = [this](const char* name, const QString& item) {
        auto* box = window->findChild<QComboBox*>(QString::fromLatin1(name));
        const int index = box->findText(item);
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        emit box->activated(index);
    };
    // The profile is chosen ahead of the levels, as the rates checked below are the High and Low
    // of this very profile.
    choose("profileBox", QStringLiteral("iPod touch MPEG-4 Wide Screen (*.mp4)"));
    choose("VQualityBtn", QStringLiteral("High"));
    choose("AQualityBtn", QStringLiteral("Low"));

    // The second output is renamed in place.
    auto* list = window->findChild<QTableView*>(QStringLiteral("listview"));
    // The press is handed over as a point in the list, so the middle of the destination cell is
    // looked up from the view's present layout.
    const QPoint cell =
        list->visualRect(window->jobs().index(1, JobListModel::DestinationColumn)).center();
    window->listviewMouseDown(Qt::LeftButton, cell);
    ASSERT_TRUE(window->nameEditor().isEditing());
    auto* editor = window->findChild<QLineEdit*>(QStringLiteral("listEdit"));
    // Setting the text does not stand for typing, so the change and the Return key are passed to
    // the editor's handlers one after the other, the change first so that the new name is known
    // when Return accepts it.
    editor->setText(QStringLiteral("my holiday"));
    window->nameEditor().listEditChange(editor->text());
    window->nameEditor().listEditKeyPress(Qt::Key_Return);
    for (int row : {0, 1}) {
        // Both rows were selected, so both must carry the chosen rates.
        EXPECT_EQ(window->jobs().record(row).VBR.text(), QStringLiteral("2500 kbps"));
        EXPECT_EQ(window->jobs().record(row).ABR.text(), QStringLiteral("96 kbps"));
    }

    runBatch();
    const QString destination = services.home + QStringLiteral("/TOVU");
    // QDir sorts by name, so the order is fixed. The comparison also rules out a leftover under
    // the second job's first name.
    EXPECT_EQ(QDir(destination).entryList(QDir::Files),
              (QStringList{QStringLiteral("first.mp4"), QStringLiteral("my holiday.mp4")}));
    for (const QString& name : {QStringLiteral("first.mp4"), QStringLiteral("my holiday.mp4")}) {
        const QString output = destination + QLatin1Char('/') + name;
        EXPECT_EQ(
            fixtures::probe(output, QStringLiteral("stream=width,height"), QStringLiteral("v:0")),
            QStringLiteral("width=640\nheight=360\n"))
            << name.toStdString();
        // Low audio is 96 kbps against the profile's Normal 128 kbps.
        const QString audio =
            fixtures::probe(output, QStringLiteral("stream=bit_rate"), QStringLiteral("a:0"));
        // ffprobe prints "bit_rate=96000", of which the part after the sign is read. An encoder
        // only comes near its target, so a range is accepted; its upper end of 112000 lies halfway
        // between 96 and 128 kbps.
        const int bitRate = audio.section(QLatin1Char('='), 1).trimmed().toInt();
        EXPECT_GT(bitRate, 60000) << name.toStdString();
        EXPECT_LT(bitRate, 112000) << name.toStdString();
    }
}

TEST_F(ConvertEndToEnd, AnUntrimmedJobKeepsItsLastFractionOfASecondAndATrimIsExact) {
    fixtures::ClipShape clip;
    // The odd fraction is the point: the list shows whole seconds, 00:00:07, and a job converted
    // by that text would lose almost a second.
    clip.seconds = 7.945;
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("whole.flv")), clip));
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("trimmed.flv")), clip));
    testwindow::addAndWait(
        *window, {source(QStringLiteral("whole.flv")), source(QStringLiteral("trimmed.flv"))});
    ASSERT_EQ(window->jobs().rowCount(), 2);
    EXPECT_EQ(window->jobs().cell(0, JobListModel::DurationColumn), QStringLiteral("00:00:07"));
    // Typed in the trim dialog: from 2 s, 3 s long.
    window->jobs().record(1).StartTime = QStringLiteral("00:00:02");
    // Set directly in the record, without opening the dialog.
    window->jobs().record(1).Duration = QStringLiteral("00:00:03");

    runBatch();
    const QString destination = services.home + QStringLiteral("/TOVU");
    const auto videoSeconds = [](const QString& path) {
        return fixtures::probe(path, QStringLiteral("stream=duration"), QStringLiteral("v:0"))
            .section(QLatin1Char('='), 1)
            .toDouble();
    };
    // The source's pictures last to the end of its last frame: 199 frames of 1/25 s.
    const double whole = std::ceil(clip.seconds * clip.fps) / clip.fps;
    const struct {
        const char* output;
        double seconds;
    } outputs[] = {{"whole.mp4", whole}, {"trimmed.mp4", 3.0}};
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.output);
        const QString output = destination + QLatin1Char('/') + QString::fromLatin1(o.output);
        ASSERT_TRUE(QFileInfo::exists(output));
        // One frame at 25 a second is 0.04 s, so the margin is 0.041 s.
        EXPECT_NEAR(videoSeconds(output), o.seconds, 1.0 / clip.fps + 0.001); // one frame
    }
}

TEST_F(ConvertEndToEnd, RecordingsWhoseHeaderIsWrongConvertToTheirTrueLength) {
    // 4.5 s with a key frame every second; one copy claims 99999 s in its header, the other
    // is the piece from 0.5 s on, whose first picture that can be decoded comes at 1 s but
    // whose sound, kept, from 0.5 s.
    const QString recording = source(QStringLiteral("recording.flv"));
    // At 25 pictures a second, -g 25 puts a key frame at each full second, so a cut at 0.5 s falls
    // between two of them.
    const auto made =
        fixtures::run(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("testsrc=size=320x240:rate=25:duration=4.5"),
                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:duration=4.5"), QStringLiteral("-c:v"),
                       QStringLiteral("flv1"), QStringLiteral("-g"), QStringLiteral("25"),
                       QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), recording});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const QString claims = source(QStringLiteral("claims.flv"));
    ASSERT_TRUE(QFile::copy(recording, claims));
    // Only the length stated in the header is changed; the pictures and the sound still last 4.5
    // s.
    ASSERT_TRUE(fixtures::setFlvHeaderDuration(claims, 99999.0));
    const QString piece = source(QStringLiteral("piece.flv"));
    // The cut is given in milliseconds, so the piece starts 0.5 s into the recording.
    ASSERT_TRUE(fixtures::cutFlv(recording, piece, 500));

    testwindow::addAndWait(*window, {claims, piece});
    ASSERT_EQ(window->jobs().rowCount(), 2);
    // The true 4.5 s is shown in whole seconds, and the 99999 s claimed by the header is not
    // believed.
    EXPECT_EQ(window->jobs().cell(0, JobListModel::DurationColumn), QStringLiteral("00:00:04"));
    // 4.5 - 0.5 = 4.0 s are left in the piece.
    EXPECT_EQ(window->jobs().cell(1, JobListModel::DurationColumn), QStringLiteral("00:00:04"));

    runBatch();
    const QString destination = services.home + QStringLiteral("/TOVU");
    const struct {
        int row;
        const char* output;
        double seconds;
    } jobs[] = {{0, "claims.mp4", 4.5}, {1, "piece.mp4", 4.0}};
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.output);
        // The cell's note is printed on failure, as it may tell why the job did not reach 100%.
        EXPECT_EQ(status(job.row), QStringLiteral("100%"))
            << window->jobs().cellNote(job.row, JobListModel::StatusColumn).toStdString();
        const QString output = destination + QLatin1Char('/') + QString::fromLatin1(job.output);
        ASSERT_TRUE(QFileInfo::exists(output));
        // The duration of the whole file is measured, not that of the picture: from the first
        // picture that can be decoded there are 4.5 - 1 = 3.5 s, and the sound from 0.5 s on makes
        // it 4.0 s.
        EXPECT_NEAR(fixtures::probe(output, QStringLiteral("format=duration"))
                        .section(QLatin1Char('='), 1)
                        .toDouble(),
                    job.seconds, 0.1);
    }
}

TEST_F(ConvertEndToEnd, ThePartOfACutShortDownloadThatTheToolKeptStays) {
    // 8 s of Matroska whose header keeps claiming 8 s after the file was cut to a quarter.
    const QString whole = source(QStringLiteral("whole.mkv"));
    const auto made =
        fixtures::run(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("testsrc=size=320x240:rate=25:duration=8"),
                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:duration=8"), QStringLiteral("-c:v"),
                       QStringLiteral("mpeg4"), QStringLiteral("-g"), QStringLiteral("25"),
                       QStringLiteral("-c:a"), QStringLiteral("aac"), whole});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const QByteArray bytes = testfiles::readAll(whole);
    const QString cut = source(QStringLiteral("cut.mkv"));
    // The header stands at the start of the file, so it survives the cut with its claim of 8 s.
    testfiles::writeAll(cut, bytes.left(bytes.size() / 4));

    testwindow::addAndWait(*window, {cut});
    ASSERT_EQ(window->jobs().rowCount(), 1);
    // Nothing in the list shows the loss yet: the length is still the header's. It comes to light
    // during the conversion.
    EXPECT_EQ(window->jobs().cell(0, JobListModel::DurationColumn), QStringLiteral("00:00:08"));
    const QString output = window->jobs().record(0).OutputPath;
    runBatch();

    // The job counts as failed although its output stays. This differs from a killed tool, whose
    // part is removed.
    EXPECT_EQ(status(0), QStringLiteral(" -  -  -  "));
    const QString note = window->jobs().cellNote(0, JobListModel::StatusColumn);
    // Matches up to the last digit of the seconds, because how much is converted depends on where
    // the cut falls.
    EXPECT_TRUE(note.startsWith(QStringLiteral("converted 0:00:0"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("; the part converted is kept in cut.mp4")))
        << note.toStdString();
    ASSERT_TRUE(QFileInfo::exists(output)) << "the kept part was removed";
    // It plays whole: every packet decodes without an error.
    const auto played =
        fixtures::run(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), output,
                       QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    EXPECT_EQ(played.exitCode, 0);
    EXPECT_TRUE(played.output.trimmed().isEmpty()) << played.output.toStdString();
    const double seconds = fixtures::probe(output, QStringLiteral("format=duration"))
                               .section(QLatin1Char('='), 1)
                               .toDouble();
    // A quarter of the bytes should hold about 2 s of the 8, but the bytes are not spread evenly
    // over time, so the limits are wide.
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, 4.0);
}

// What a session killed during its second job leaves behind, offered back at the next start.
// The window under test cannot be killed from inside this process: the list file is taken as
// it stands while the second job converts, and that job's transcoder is killed, as the
// application's own death would end it.
TEST_F(ConvertEndToEnd, AListLeftByAKilledSessionComesBackAndConvertsTheRest) {
    fixtures::ClipShape shortClip;
    shortClip.seconds = 2;
    shortClip.width = 160;
    shortClip.height = 120;
    fixtures::ClipShape longClip = shortClip;
    // The second clip is long so that the timer has time to catch it converting; the others are
    // short to keep the test quick.
    longClip.seconds = 30;
    longClip.fps = 10;
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("first.flv")), shortClip));
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("second.flv")), longClip));
    ASSERT_TRUE(fixtures::makeClip(source(QStringLiteral("third.flv")), shortClip));
    testwindow::addAndWait(*window, {source(QStringLiteral("first.flv")),
                                     source(QStringLiteral("second.flv")),
                                     source(QStringLiteral("third.flv"))});
    ASSERT_EQ(window->jobs().rowCount(), 3);
    // One file at a time, so the second job is the only one converting when the list is taken.
    auto* filesAtOnce = window->findChild<QComboBox*>(QStringLiteral("filesAtOnceBox"));
    filesAtOnce->setCurrentIndex(filesAtOnce->findText(QStringLiteral("1")));
    emit filesAtOnce->activated(filesAtOnce->currentIndex());
    // The first job trimmed to its second second and renamed.
    TStartRecord& first = window->jobs().record(0);
    // Trim and name are changed so that the restored list can be told from one rebuilt from the
    // source files.
    first.StartTime = QStringLiteral("00:00:01");
    first.Duration = QStringLiteral("00:00:01");
    const QString renamed =
        QFileInfo(first.OutputPath).absolutePath() + QStringLiteral("/Mine.mp4");
    // The path in the record decides where the file goes and the cell is what the list shows, so
    // both are changed together.
    first.OutputPath = renamed;
    window->jobs().setCell(0, JobListModel::DestinationColumn, QStringLiteral("Mine.mp4"));

    const QString listFile = window->folders().UserDataDir + QStringLiteral("/joblist.ini");
    const QString secondOutput = window->jobs().record(1).OutputPath;
    const QString journalFile = jobListJournalPath(listFile);
    QByteArray leftBehind;
    QByteArray leftJournal;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, window.get(), [&] {
        // Takes the snapshot once, and not before the second job has written something.
        if (!leftBehind.isEmpty() || partBytes(secondOutput) == 0) {
            return;
        }
        // The file on disk is what a killed session would leave, so it is read back and trusted
        // only when it holds three jobs with the second marked as converting.
        const SavedJobList saved = readJobList(listFile);
        if (saved.jobs.size() == 3 && saved.jobs[1].converting) {
            leftBehind = testfiles::readAll(listFile);
            // List and journal are read in the same tick, before the application can handle
            // another event, so the two belong together.
            leftJournal = testfiles::readAll(journalFile);
            for (pid_t pid : transcoderChildren(services.exeDir)) {
                ::kill(pid, SIGKILL);
            }
        }
    });
    watch.start(20);
    runBatch();
    // The timer is not stopped by its own lambda, which merely returns once the snapshot has been
    // taken.
    watch.stop();
    ASSERT_FALSE(leftBehind.isEmpty()) << "the second job ended before the list showed it";
    window.reset(); // not a normal close: the list stays
    // The run went on after the snapshot, so both files are put back as they stood when the second
    // job was converting.
    testfiles::writeAll(listFile, leftBehind);
    testfiles::writeAll(journalFile, leftJournal);
    // What a transcoder killed with the session leaves: its part, which no process holds.
    const QString leftPart = QFileInfo(secondOutput).absolutePath() + QStringLiteral("/.") +
                             QFileInfo(secondOutput).fileName() + QStringLiteral(".4194304.part");
    // The name follows the ".NAME.PID.part" form of a part, so that the restore can recognise it
    // as one belonging to the second job.
    testfiles::writeAll(leftPart, "the unfinished file its transcoder left");

    // Queued ahead of offerRestore, which asks whether the old list should come back.
    prompter.confirmAnswers.push_back(true);
    window = std::make_unique<TForm1>(services);
    window->show();
    window->offerRestore();
    ASSERT_EQ(window->jobs().rowCount(), 3);
    EXPECT_EQ(status(0), QStringLiteral("100%"));
    // The job saved as converting returns as ready, since its output was never finished.
    EXPECT_EQ(status(1), QStringLiteral("ready"));
    // Neither a finished-looking output nor the part may remain from the broken job, so that it
    // starts again from nothing.
    EXPECT_FALSE(QFileInfo::exists(secondOutput));
    EXPECT_FALSE(QFileInfo::exists(leftPart));
    EXPECT_EQ(window->jobs().record(0).OutputPath.text(), renamed);
    // The trim came back with the list, just as the new name did.
    EXPECT_EQ(window->jobs().record(0).Duration, QStringLiteral("00:00:01"));

    runBatch();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(status(row), QStringLiteral("100%")) << row;
        const QString output = window->jobs().record(row).OutputPath;
        ASSERT_TRUE(QFileInfo::exists(output)) << output.toStdString();
        EXPECT_EQ(
            fixtures::probe(output, QStringLiteral("stream=codec_name"), QStringLiteral("v:0")),
            QStringLiteral("codec_name=mpeg4\n"));
    }
    // The first job was finished in the old session and stays at 100%, so this is still the file
    // made then: one second long, as trimmed.
    EXPECT_NEAR(fixtures::probe(renamed, QStringLiteral("format=duration"))
                    .section(QLatin1Char('='), 1)
                    .toDouble(),
                1.0, 0.15);
    // A normal close ends the list.
    window->closeBtnClick();
    // Had the list stayed after an orderly close, the next start would offer it again.
    EXPECT_FALSE(QFileInfo::exists(listFile));
}

TEST_F(ConvertEndToEnd, SixFilesTwoAtATimeAllConvertWhole) {
    fixtures::ClipShape tiny;
    tiny.seconds = 2;
    tiny.width = 160;
    tiny.height = 120;
    tiny.fps = 10;
    QStringList sources;
    for (int i = 1; i <= 6; ++i) {
        sources << source(QStringLiteral("clip%1.flv").arg(i));
        ASSERT_TRUE(fixtures::makeClip(sources.last(), tiny));
    }
    testwindow::addAndWait(*window, sources);
    ASSERT_EQ(window->jobs().rowCount(), 6);
    auto* box = window->findChild<QComboBox*>(QStringLiteral("filesAtOnceBox"));
    // findText gives -1 when the item is missing, so the index is checked before it is used.
    const int two = box->findText(QStringLiteral("2"));
    ASSERT_GE(two, 0);
    box->setCurrentIndex(two);
    emit box->activated(two);
    // The choice is kept for the next start of the program.
    EXPECT_TRUE(testfiles::readAll(window->folders().ProfileDir + QStringLiteral("/settings.ini"))
                    .contains("FilesAtOnce=2"));

    int converting = 0;
    int most = 0;
    // Counts the converting rows at each change of the model and keeps the highest count. A job's
    // start changes its row, so the peak is seen without a timer that could miss a short overlap.
    QObject::connect(&window->jobs(), &QAbstractItemModel::dataChanged, [&] {
        int now = 0;
        for (int row = 0; row < window->jobs().rowCount(); ++row) {
            now += window->jobs().isConverting(row) ? 1 : 0;
        }
        converting = now;
        most = std::max(most, converting);
    });
    runBatch();

    // Exact on purpose: 1 would mean the jobs never overlapped, 3 that the limit was not kept.
    EXPECT_EQ(most, 2);
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(status(row), QStringLiteral("100%")) << row;
        const QString output = window->jobs().record(row).OutputPath;
        ASSERT_TRUE(QFileInfo::exists(output)) << output.toStdString();
        // Tools running side by side must not disturb each other's files, so format and length are
        // checked for each output.
        EXPECT_EQ(fixtures::probe(output, QStringLiteral("stream=codec_name,profile,pix_fmt"),
                                  QStringLiteral("v:0")),
                  QStringLiteral("codec_name=mpeg4\nprofile=Simple Profile\npix_fmt=yuv420p\n"))
            << row;
        // The margin of 0.3 s is wide against a frame of 0.1 s at 10 frames a second.
        EXPECT_NEAR(fixtures::probe(output, QStringLiteral("format=duration"))
                        .section(QLatin1Char('='), 1)
                        .toDouble(),
                    2.0, 0.3)
            << row;
    }
    // Every line of the log is marked with its row.
    const QStringList lines = window->logFrm().lines();
    // The marks count from 1 while the model counts from 0, so "[1] " belongs to row 0.
    for (int row = 1; row <= 6; ++row) {
        EXPECT_TRUE(lines.filter(QStringLiteral("[%1] ").arg(row)).size() > 0) << row;
    }
}
