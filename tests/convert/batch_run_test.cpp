// Batch runs against a stand-in transcoder: a shell script named Quodec in a temporary ExeDir,
// which runs each job's "source file" as a script of what to print and how to end.

#include "convert/batch_run.h"

#include "convert/after_done_controller.h"
#include "convert/log_lines.h"

#include "fake_prompter.h"
#include "launch_token.h"
#include "platform/power_service.h"
#include "proc/tool_process.h"
#include "qt_printers.h"
#include "records/job_list_model.h"
#include "records/start_record.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <functional>

#include "test_files.h"

#include <gtest/gtest.h>

namespace {

// As the real tool does, it writes under a hidden part name ($out) and publishes the whole file
// under its final name ($final) with `publish`, which says where it went.
const char* const FakeTranscoder = R"(#!/bin/sh
here=$(dirname "$0")
[ "$1" = "@TOKEN@" ] || { echo "Quodec: launch token missing"; exit 2; }
src=
prev=
for arg in "$@"; do
    if [ "$prev" = "-i" ]; then src=$arg; fi
    prev=$arg
    final=$arg
done
out="$(dirname "$final")/.$(basename "$final").$$.part"
publish() {
    to=${1:-$final}
    [ -e "$out" ] || printf 'whole' > "$out"
    mv "$out" "$to"
    printf 'Output file: %s\n' "$to"
}
echo "$$" >> "$here/pids.log"
printf '%s\n' "$src" >> "$here/starts.log"
for arg in "$@"; do printf '[%s]' "$arg"; done >> "$here/args.log"
echo >> "$here/args.log"
. "$src"
)";

// Job scripts.
const QString Succeeds = QStringLiteral("printf 'Duration: 00:00:10.00\\n'\n"
                                        "printf 'frame=  1 time=5.00 bitrate= 100.0kbits/s\\r'\n"
                                        "sleep 0.15\n"
                                        "printf 'frame=  2 time=9.00 bitrate= 100.0kbits/s\\r'\n"
                                        "sleep 0.15\n"
                                        "printf 'video:1kB audio:1kB global headers:0kB\\n'\n");
// The error line is also what the row's hint must say word for word, so a change of this text has
// to be made in the tests that compare the hint as well.
const QString Fails = QStringLiteral("printf 'Duration: 00:00:10.00\\n'\n"
                                     "printf 'Error while opening encoder\\n'\n"
                                     "exit 1\n");
// Prints progress but no word of failure, which leaves the exit status 3 as the sign the run can
// judge by and quote in its log line and hint.
const QString DiesSilently = QStringLiteral("printf 'time=1.00 bitrate= 1kbits/s\\r'\n"
                                            "exit 3\n");
// SIGKILL leaves the shell no chance to tidy up, so the part written to $out stays until the run
// removes it. The script is sourced and not started as a process of its own, so $$ is the tool's
// own process id.
const QString IsKilled = QStringLiteral("printf 'broken' > \"$out\"\n"
                                        "printf 'time=1.00 bitrate= 1kbits/s\\r'\n"
                                        "kill -KILL $$\n");
// Writes part of its output, then goes quiet for good.
const QString FallsSilent = QStringLiteral("printf 'broken' > \"$out\"\n"
                                           "printf 'time=1.00 bitrate= 1kbits/s\\r'\n"
                                           "exec sleep 30\n");
// Converts slowly, and does not listen to SIGTERM.
const QString SlowAndDeaf = QStringLiteral("trap '' TERM\n"
                                           "printf 'broken' > \"$out\"\n"
                                           "while :; do\n"
                                           "  printf 'time=1.00 bitrate= 1kbits/s\\r'\n"
                                           "  sleep 0.1\n"
                                           "done\n");

// Converts until the test lets it end (a file "gate" in ExeDir), printing progress meanwhile.
const QString ConvertsUntilLetGo =
    QStringLiteral("printf 'Duration: 00:00:10.00\\n'\n"
                   "while [ ! -e \"$here/gate\" ]; do\n"
                   "  printf 'time=1.00 bitrate= 1kbits/s\\r'\n"
                   "  sleep 0.05\n"
                   "done\n"
                   "printf 'video:1kB audio:1kB global headers:0kB\\n'\n");
// Writes part of its file and converts until it is stopped.
const QString ConvertsUntilStopped =
    QStringLiteral("printf 'broken' > \"$out\"\nprintf 'time=1.00 bitrate= 1kbits/s\\r'\n"
                   "exec sleep 30\n");

// The parts' names begin with a dot, and without QDir::Hidden the listing would pass over them;
// the checks for an empty list would then succeed whatever had been left behind.
QStringList partFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
}

// What the run told the window, in order.
struct WindowLog {
    // Each entry is a name with its values after colons, rows counted from 0 and truth values
    // written as 0 or 1: "ended:2:0" means that row 2 ended without success.
    QStringList events;
    QStringList logTexts;
    QStringList statuses;  // every change of a Status cell, as "row:text"
    QStringList summaries; // how each run went
    // Counted apart from the event of the same name, so a test can tell at once that the step came
    // once, twice or not at all.
    int afterDone = 0;
};

// Gives each test its own temporary folders, job list, prompter and window record. A test adds
// rows whose sources are job scripts, makes a BatchRun, sets its limits, calls watch() if it needs
// the signals, and lets runWithin() drive the event loop to the end. It then compares the cells,
// the recorded signals, the output folder and the logs that the fake tool appends to in exeDir_.
class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The spaces in two of the folder names matter: a path that did not reach the tool as one
        // argument would come apart in the script.
        exeDir_ = dir_.filePath(QStringLiteral("exe dir"));
        sourceDir_ = dir_.filePath(QStringLiteral("sources"));
        outDir_ = dir_.filePath(QStringLiteral("out dir"));
        ASSERT_TRUE(QDir().mkpath(exeDir_));
        ASSERT_TRUE(QDir().mkpath(sourceDir_));
        ASSERT_TRUE(QDir().mkpath(outDir_));
        // The fake tool exits with status 2 unless its first argument is the launch token, so
        // every conversion that succeeds also shows that the token was passed in first place.
        writeFile(QDir(exeDir_).filePath(QStringLiteral("Quodec")),
                  QString::fromLatin1(FakeTranscoder)
                      .replace(QStringLiteral("@TOKEN@"), QString::fromLatin1(LaunchToken)),
                  true);
        // Looks only at the top left index of a change: a change that spans several columns is
        // noted only if it begins at the Status column, and one that spans several rows only for
        // its first row. The slot writes through this, so a test may assign a fresh WindowLog to
        // window_ without connecting again.
        QObject::connect(
            &model_, &QAbstractItemModel::dataChanged,
            [this](const QModelIndex& from, const QModelIndex&) {
                if (from.column() == JobListModel::StatusColumn) {
                    window_.statuses
                        << QStringLiteral("%1:%2")
                               .arg(from.row())
                               .arg(model_.cell(from.row(), JobListModel::StatusColumn));
                }
            });
    }

    void TearDown() override {
        // Let every transcoder this test started end and be reaped.
        const QDeadlineTimer deadline(5000);
        // A process that has ended but was not yet reaped still answers kill(pid, 0), so sleeping
        // alone may not be enough: the loop also handles events. After 5 s it gives up without
        // failing the test.
        while (!deadline.hasExpired() && anyStartedProcessAlive()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            // processEvents() does not deliver deferred deletions, so objects released with
            // deleteLater() go only through this call.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(10);
        }
    }

    // Job scripts need no execute permission because the fake tool sources them; the tool itself
    // is started as a program and does need it.
    static void writeFile(const QString& path, const QString& text, bool executable = false) {
        testfiles::writeAll(path, text.toUtf8());
        if (executable) {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // A row whose source is the given job script.
    int addJob(const QString& name, const QString& script,
               const QString& status = QStringLiteral("ready"),
               const std::function<void(TStartRecord&)>& change = {}) {
        // This path is what the run hands to the tool after -i, and the tool sources that file.
        // The "video" is thus the script that decides how the job goes.
        const QString source = QDir(sourceDir_).filePath(name + QStringLiteral(".flv"));
        writeFile(source, script);
        auto record = std::make_unique<TStartRecord>();
        record->SourcePath = source;
        // Ten seconds matches the "Duration: 00:00:10.00" that scripts print and makes the
        // percentages easy to follow: time=1.00 is 10%, time=5.00 is 50%.
        record->SourceDuration = QStringLiteral("00:00:10");
        record->StartTime = QStringLiteral("00:00:00");
        record->Duration = QStringLiteral("00:00:10");
        record->OutputExt = QStringLiteral(".mp4");
        record->Width = 320;
        record->Height = 240;
        record->VideoSize = QStringLiteral("320*240");
        record->VFR = QStringLiteral("Auto");
        record->VideoCodec = QStringLiteral("mpeg4");
        record->VBR = QStringLiteral("768 kbps");
        record->ASR = QStringLiteral("44100 Hz");
        record->AC = QStringLiteral("2 Channels Stereo");
        record->AudioCodec = QStringLiteral("aac");
        record->ABR = QStringLiteral("128 kbps");
        record->OutputPath = QDir(outDir_).filePath(name + QStringLiteral(".mp4"));
        // Runs after the defaults, so a test needs to spoil just one field of an otherwise
        // complete record. Fields are not kept in step: changing VideoSize leaves Width and Height
        // at 320 and 240, and changing OutputPath leaves the Destination cell as it was.
        if (change) {
            change(*record);
        }
        JobListModel::Cells cells;
        cells[JobListModel::SourceColumn] = name + QStringLiteral(".flv");
        cells[JobListModel::FileSizeColumn] = QStringLiteral("1 MB");
        cells[JobListModel::DurationColumn] = record->SourceDuration;
        cells[JobListModel::DestinationColumn] = name + QStringLiteral(".mp4");
        cells[JobListModel::StatusColumn] = status;
        return model_.appendRow(cells, std::move(record));
    }

    // Call this before the run starts, or its first signals are lost. Slots are called in the
    // order they were connected, so a handler that a test connects afterwards acts when the event
    // is already recorded.
    void watch(BatchRun& run) {
        auto& w = window_;
        // The slots have no context object and last as long as the run does. They write to window_
        // by reference, which is sound because the fixture outlives a run made inside a test body.
        auto on = [&run](auto signal, auto slot) { QObject::connect(&run, signal, slot); };
        on(&BatchRun::startButtonEnabled,
           [&w](bool on) { w.events << QStringLiteral("startEnabled:%1").arg(on); });
        // Keeps the bare file name, so the expected events do not depend on the temporary folder.
        on(&BatchRun::startButtonPicture, [&w](const QString& path) {
            w.events << QStringLiteral("picture:") + QFileInfo(path).fileName();
        });
        on(&BatchRun::listButtonsEnabled,
           [&w](bool on) { w.events << QStringLiteral("listButtons:%1").arg(on); });
        on(&BatchRun::progressEditShown,
           [&w](bool on) { w.events << QStringLiteral("progressEdit:%1").arg(on); });
        on(&BatchRun::progressCaptionShown,
           [&w](bool on) { w.events << QStringLiteral("captionShown:%1").arg(on); });
        on(&BatchRun::progressBarStarted,
           [&w](int max) { w.events << QStringLiteral("barStarted:%1").arg(max); });
        on(&BatchRun::progressBarPosition,
           [&w](int at) { w.events << QStringLiteral("bar:%1").arg(at); });
        on(&BatchRun::logButtonShown, [&w] { w.events << QStringLiteral("logButton"); });
        on(&BatchRun::logAppended, [&w](const QString& text) { w.logTexts << text; });
        on(&BatchRun::jobStarted,
           [&w](int row) { w.events << QStringLiteral("started:%1").arg(row); });
        on(&BatchRun::jobEnded,
           [&w](int row, bool ok) { w.events << QStringLiteral("ended:%1:%2").arg(row).arg(ok); });
        on(&BatchRun::runSummary, [&w](const QString& text) { w.summaries << text; });
        on(&BatchRun::afterDone, [&w] {
            w.events << QStringLiteral("afterDone");
            ++w.afterDone;
        });
    }

    // Starts the batch and handles events until it is over; false when it had to be cut off
    // at the time limit.
    static bool runWithin(BatchRun& run, int limitMs = 20000) {
        bool timedOut = false;
        bool ended = false;
        // Connected before run() is called, so an end that is reported during that call is not
        // missed.
        const QMetaObject::Connection over =
            QObject::connect(&run, &BatchRun::runEnded, [&ended] { ended = true; });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            run.abandon();
        });
        watchdog.start(limitMs);
        // When run() refuses to start, the loop is skipped and no timeout is noted. The tests
        // about a refusal therefore call run() themselves and look at its answer.
        if (run.run()) {
            // An abandoned run has its tools' grace period to end.
            const QDeadlineTimer deadline(limitMs + ToolProcess::StopGraceMs + 2000);
            while (!ended && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
        }
        // The slot refers to a local variable of this function, while the run may live on and end
        // again later, so the connection must not outlast the call.
        QObject::disconnect(over);
        return !timedOut && !run.isRunning();
    }

    // Names come in the order in which the tools wrote them, which is the order of starting only
    // when one runs at a time; tests with several slots sort them first. No log file means that no
    // tool got as far as logging. The file grows over all runs of one test.
    QStringList startedSources() const {
        QFile file(QDir(exeDir_).filePath(QStringLiteral("starts.log")));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList names;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (!line.isEmpty()) {
                names << QFileInfo(line).completeBaseName();
            }
        }
        return names;
    }

    // The number is the tool's shell. Scripts that end in "exec sleep" keep it, because exec
    // replaces the program inside the same process, so a tool gone quiet is still found under it.
    QList<pid_t> startedPids() const {
        QFile file(QDir(exeDir_).filePath(QStringLiteral("pids.log")));
        QList<pid_t> pids;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    pids << static_cast<pid_t>(line.toInt());
                }
            }
        }
        return pids;
    }

    bool anyStartedProcessAlive() const { return anyStartedProcessAliveExcept(0); }
    // Signal 0 delivers nothing and only asks whether the process exists. The caller above spares
    // 0, which no logged process has, and so leaves none out.
    bool anyStartedProcessAliveExcept(pid_t spared) const {
        for (pid_t pid : startedPids()) {
            if (pid != spared && ::kill(pid, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    QString status(int row) const { return model_.cell(row, JobListModel::StatusColumn); }
    // An empty file is enough, as ConvertsUntilLetGo only tests that it exists, every 0.05 s. It
    // stays for the rest of the test, so a later job with that script would end at once.
    void letGo() const { writeFile(QDir(exeDir_).filePath(QStringLiteral("gate")), {}); }
    // The jobs' starts and ends, in the order the run reported them.
    QStringList jobEvents() const {
        return window_.events.filter(QRegularExpression(QStringLiteral("^(started|ended):")));
    }
    QString log() const { return window_.logTexts.join(QLatin1Char('\n')); }

    // Declared first and so destroyed last: the folders are removed only after the model, the
    // prompter and the records are gone.
    QTemporaryDir dir_;
    QString exeDir_;
    QString sourceDir_;
    QString outDir_;
    JobListModel model_;
    FakePrompter prompter_;
    WindowLog window_;
};

// The three statuses stand for a finished row, one that failed before and a fresh one. The
// finished row is passed over and the failed one is tried again like the fresh one.
TEST_F(BatchRunTest, ConvertsUnfinishedRowsInOrderAndRestoresTheWindow) {
    addJob(QStringLiteral("first"), Succeeds, QStringLiteral("100%"));
    addJob(QStringLiteral("second"), Succeeds, QStringLiteral(" -  -  -  "));
    addJob(QStringLiteral("third"), Succeeds);
    BatchRun run(model_, prompter_, exeDir_);
    watch(run);

    ASSERT_TRUE(runWithin(run));

    EXPECT_EQ(startedSources(), (QStringList{"second", "third"}));
    EXPECT_EQ(status(0), QStringLiteral("100%"));
    EXPECT_EQ(status(1), QStringLiteral("100%"));
    EXPECT_EQ(status(2), QStringLiteral("100%"));
    EXPECT_TRUE(run.jobDone());
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(window_.afterDone, 1);
    EXPECT_TRUE(prompter_.shown.empty());

    const QStringList& e = window_.events;
    // Three events open the run and five belong to the first job's start, so the comparisons below
    // need at least eight.
    ASSERT_GE(e.size(), 8);
    EXPECT_EQ(e.mid(0, 3), (QStringList{"captionShown:1", "listButtons:0", "progressEdit:0"}));
    // Each job: the disabled picture, Start off, the bar, the log button.
    const QStringList jobStart{"picture:start-e.bmp", "startEnabled:0", "barStarted:10",
                               "logButton", "started:1"};
    // The bar's maximum is the length of the one job in seconds, 10 here. With several files at
    // once the run has one bar for the sum, as a later test shows with 40.
    EXPECT_EQ(e.mid(3, jobStart.size()), jobStart);
    EXPECT_EQ(e.mid(e.size() - 5), (QStringList{"picture:start-a.bmp", "listButtons:1",
                                                "progressEdit:1", "captionShown:0", "afterDone"}));
    EXPECT_EQ(e.filter(QStringLiteral("startEnabled:")).last(), QStringLiteral("startEnabled:1"));
    EXPECT_EQ(e.filter(QStringLiteral("ended:")), (QStringList{"ended:1:1", "ended:2:1"}));
    // "barStarted:" does not contain "bar:", so this filter picks out positions alone. The last
    // one puts the bar back to the start.
    EXPECT_EQ(e.filter(QStringLiteral("bar:")).last(), QStringLiteral("bar:0"));

    // Each job's status: "0%", maybe some progress, "100%".
    for (const int row : {1, 2}) {
        QStringList seen;
        for (const QString& s : window_.statuses) {
            if (s.startsWith(QString::number(row) + QLatin1Char(':'))) {
                // Drops the row number and the colon, two characters, which holds for rows 0 to 9.
                seen << s.mid(2);
            }
        }
        ASSERT_GE(seen.size(), 2) << row;
        EXPECT_EQ(seen.first(), QStringLiteral("0%"));
        EXPECT_EQ(seen.last(), QStringLiteral("100%"));
        // Succeeds prints 5.00 and 9.00 of ten seconds, so nothing but 50% and 90% may stand
        // between the first and last status. Either may be skipped when the output is read late,
        // hence no check that both appear.
        for (const QString& middle : seen.mid(1, seen.size() - 2)) {
            EXPECT_TRUE(middle == QStringLiteral("50%") || middle == QStringLiteral("90%"))
                << middle.toStdString();
        }
    }
    EXPECT_TRUE(log().contains(QStringLiteral("Duration: 00:00:10.00")));
    EXPECT_TRUE(log().contains(QStringLiteral("global headers")));
}

TEST_F(BatchRunTest, ArgumentsReachTheToolWhole) {
    // The fake tool writes each argument in brackets. With a space in this name and in the folder
    // names, an argument that had been split would show up as two pairs.
    addJob(QStringLiteral("my clip"), Succeeds);
    BatchRun run(model_, prompter_, exeDir_);
    ASSERT_TRUE(runWithin(run));

    QFile file(QDir(exeDir_).filePath(QStringLiteral("args.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(file.readAll()).trimmed();
    EXPECT_TRUE(
        line.startsWith(QStringLiteral("[%1][-i][%2]")
                            .arg(QString::fromLatin1(LaunchToken), model_.record(0).SourcePath)))
        << line.toStdString();
    // The row has no file it may replace, so the arguments end with the request to number the
    // output on a clash, followed by the output path as the last argument.
    EXPECT_TRUE(line.endsWith(
        QStringLiteral("[-vol][100][-copy][-clash][number][%1]").arg(model_.record(0).OutputPath)))
        << line.toStdString();
}

// Three ways to fail, one after another: an error line with status 1, status 3 without a word, and
// death by a signal. The good row at the end shows that none of them ends the run.
TEST_F(BatchRunTest, FailedJobsAreMarkedAndTheRunGoesOn) {
    addJob(QStringLiteral("bad"), Fails);
    addJob(QStringLiteral("dies"), DiesSilently);
    addJob(QStringLiteral("killed"), IsKilled);
    addJob(QStringLiteral("good"), Succeeds);
    BatchRun run(model_, prompter_, exeDir_);
    watch(run);

    ASSERT_TRUE(runWithin(run));

    EXPECT_EQ(startedSources(), (QStringList{"bad", "dies", "killed", "good"}));
    EXPECT_EQ(status(0), QStringLiteral(" -  -  -  "));
    EXPECT_EQ(status(1), QStringLiteral(" -  -  -  "));
    EXPECT_EQ(status(2), QStringLiteral(" -  -  -  "));
    EXPECT_EQ(status(3), QStringLiteral("100%"));
    // Each failed row's Status tooltip says why.
    EXPECT_EQ(model_.cellNote(0, JobListModel::StatusColumn),
              QStringLiteral("Error while opening encoder"));
    // This tool gave no reason of its own, so the hint is made from its exit code and points to
    // the log.
    EXPECT_EQ(model_.cellNote(1, JobListModel::StatusColumn),
              QStringLiteral("The transcoder ended without finishing (exit code 3); the log says "
                             "more."));
    EXPECT_EQ(model_.index(0, JobListModel::StatusColumn).data(Qt::ToolTipRole).toString(),
              model_.cellNote(0, JobListModel::StatusColumn));
    EXPECT_TRUE(model_.cellNote(3, JobListModel::StatusColumn).isEmpty());
    EXPECT_EQ(window_.events.filter(QStringLiteral("ended:")),
              (QStringList{"ended:0:0", "ended:1:0", "ended:2:0", "ended:3:1"}));
    // The log keeps the tool's own error line, and for the two jobs that gave no reason the run
    // adds a line that names the file and how the tool ended.
    EXPECT_TRUE(log().contains(QStringLiteral("Error while opening encoder")));
    EXPECT_TRUE(
        log().contains(QStringLiteral("Quodec ended (exit code 3) without finishing dies.flv")))
        << log().toStdString();
    EXPECT_TRUE(
        log().contains(QStringLiteral("Quodec was killed or crashed without finishing killed.flv")))
        << log().toStdString();
    EXPECT_EQ(window_.afterDone, 1);
    EXPECT_EQ(window_.events.last(), QStringLiteral("afterDone"));
    EXPECT_EQ(window_.summaries, QStringList{QStringLiteral("1 converted, 3 failed")});
    // The killed tool's unfinished part does not stay, and nothing was ever under the job's
    // name.
    EXPECT_FALSE(QFileInfo::exists(model_.record(2).OutputPath)) << log().toStdString();
    EXPECT_TRUE(partFiles(outDir_).isEmpty());
    // The full name ends in the tool's process id and ".part", which differ from run to run, so
    // the comparison stops at the dot before the id.
    EXPECT_TRUE(log().contains(QStringLiteral("Movaro: removed the unfinished ") +
                               QDir(outDir_).filePath(QStringLiteral(".killed.mp4."))))
        << log().toStdString();
}

TEST_F(BatchRunTest, ASilentTranscoderIsStoppedAndTheRunGoesOn) {
    addJob(QStringLiteral("silent"), FallsSilent);
    addJob(QStringLiteral("good"), Succeeds);
    BatchRun run(model_, prompter_, exeDir_);
    // Succeeds pauses for 0.15 s at most and stays well inside this limit, while FallsSilent would
    // sleep for 30 s, longer than runWithin() waits.
    run.setSilenceLimit(500);
    watch(run);

    ASSERT_TRUE(runWithin(run));

    EXPECT_EQ(status(0), QStringLiteral(" -  -  -  "));
    EXPECT_EQ(status(1), QStringLiteral("100%"));
    EXPECT_TRUE(log().contains(
        QStringLiteral("Movaro: Quodec printed nothing for 0.5 s; silent.flv was stopped.")))
        << log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(model_.record(0).OutputPath));
    EXPECT_EQ(window_.events.filter(QStringLiteral("ended:")),
              (QStringList{"ended:0:0", "ended:1:1"}));
    // The stopped tool had gone before the next one started.
    EXPECT_FALSE(anyStartedProcessAliveExcept(startedPids().last()));
    EXPECT_EQ(window_.afterDone, 1);
}

// Jobs the tool copies and jobs it encodes, two at a time: each converted row's hint tells what
// became of its streams, the run hears it per row, and a line of reasons is never a failure.
TEST_F(BatchRunTest, EachRowTellsWhichStreamsWereCopied) {
    // The picture part and the sound part are separated by a semicolon in the tool's line and by a
    // comma in the hint. The reason after "encoded:" is free text, so "Unknown Error" there must
    // not fail the row.
    const struct {
        const char* name;
        const char* streams; // the tool's line; nullptr for none
        const char* hint;
    } jobs[] = {
        {"copied", "Streams: picture copied; sound copied", "picture copied, sound copied"},
        {"mixed", "Streams: picture encoded: Main profile; sound copied",
         "picture encoded: Main profile, sound copied"},
        {"odd words", "Streams: picture encoded: Unknown Error; sound encoded: MP3",
         "picture encoded: Unknown Error, sound encoded: MP3"},
        {"no copy", nullptr, ""},
    };
    for (const auto& job : jobs) {
        QString script = Succeeds;
        if (job.streams != nullptr) {
            // Puts the line just before the closing summary, so it arrives while the job is still
            // undecided, and leaves the rest of the script as it was.
            script.replace(QStringLiteral("printf 'video:"),
                           QStringLiteral("printf '%1\\n'\nprintf 'video:")
                               .arg(QString::fromLatin1(job.streams)));
        }
        addJob(QString::fromLatin1(job.name), script);
    }
    BatchRun run(model_, prompter_, exeDir_);
    watch(run);
    run.setFilesAtOnce(2);
    QStringList heard;
    QObject::connect(&run, &BatchRun::jobStreams,
                     [&](int row, const QString& picture, const QString& sound) {
                         heard << QStringLiteral("%1:%2|%3").arg(row).arg(picture, sound);
                     });
    ASSERT_TRUE(runWithin(run));
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(status(row), QStringLiteral("100%")) << row;
        EXPECT_EQ(model_.cellNote(row, JobListModel::StatusColumn),
                  QString::fromLatin1(jobs[row].hint))
            << row;
    }
    // With two jobs at once the signals may come in either order; sorting goes by the leading row
    // number. The fourth row printed no such line, so nothing is heard for it.
    heard.sort();
    EXPECT_EQ(heard, (QStringList{"0:copied|copied", "1:encoded: Main profile|copied",
                                  "2:encoded: Unknown Error|encoded: MP3"}));
    EXPECT_TRUE(log().contains(QStringLiteral("Streams: picture copied; sound copied")));
}

TEST_F(BatchRunTest, LateOutputOfAFailedJobNeverReachesTheNextJob) {
    // The first tool fails, keeps running and only then prints the success word; the next job
    // must be judged by its own output alone.
    addJob(QStringLiteral("lingers"),
           QStringLiteral("printf 'Could not write header\\n'\nsleep 0.4\n"
                          "printf 'video:1kB global headers\\n'\n"));
    // If this job were started as soon as the first showed its failure, the first tool's success
    // word would arrive 0.4 s into the 0.8 s pause here and could be taken for this job's.
    addJob(QStringLiteral("slow fail"),
           QStringLiteral("printf 'time=1.00 bitrate= 1kbits/s\\r'\nsleep 0.8\n"
                          "printf 'Unable to write\\n'\nexit 1\n"));
    BatchRun run(model_, prompter_, exeDir_);
    ASSERT_TRUE(runWithin(run));
    // The first row stays failed although its script goes on to print the success word and ends
    // with status 0: a failure line once seen is not undone by what follows.
    EXPECT_EQ(status(0), QStringLiteral(" -  -  -  "));
    EXPECT_EQ(status(1), QStringLiteral(" -  -  -  "));
}

TEST_F(BatchRunTest, APartKeptByTheToolStaysAndTheRowSaysHowFarItCame) {
    // The tool first publishes its file and then reports that the input ended early, with status
    // 1. The row counts as failed, yet the published file stays, and the two times for the hint
    // come from the tool's line.
    addJob(
        QStringLiteral("cut short"),
        QStringLiteral("printf 'playable' > \"$out\"\n"
                       "printf 'time=5.00 bitrate= 1kbits/s\\r'\n"
                       "publish\n"
                       "printf 'Unable to convert the whole range: the input ended at 0:00:05 of "
                       "0:00:10 (the part converted is kept)\\n'\n"
                       "sleep 0.3\nexit 1\n"));
    // Nothing was published here, only a part written. The tool also keeps running for 30 s after
    // its failure line, so the run has to stop it to stay inside the time limit.
    addJob(QStringLiteral("broken"), QStringLiteral("printf 'broken' > \"$out\"\n"
                                                    "printf 'Unable to write trailer\\n'\n"
                                                    "exec sleep 30\n"));
    BatchRun run(model_, prompter_, exeDir_);
    watch(run);
    ASSERT_TRUE(runWithin(run));

    EXPECT_EQ(status(0), QStringLiteral(" -  -  -  "));
    ASSERT_TRUE(QFileInfo::exists(model_.record(0).OutputPath)) << log().toStdString();
    EXPECT_EQ(model_.cellNote(0, JobListModel::StatusColumn),
              QStringLiteral("converted 0:00:05 of 0:00:10; the part converted is kept in "
                             "cut short.mp4"));
    EXPECT_TRUE(log().contains(QStringLiteral("Movaro: cut short.flv ended early: converted "
                                              "0:00:05 of 0:00:10")))
        << log().toStdString();
    // A tool that could not finish its file still loses it.
    EXPECT_FALSE(QFileInfo::exists(model_.record(1).OutputPath));
    EXPECT_EQ(window_.events.filter(QStringLiteral("ended:")),
              (QStringList{"ended:0:0", "ended:1:0"}));
}

// In the second case neither read holds the whole word "Unable", and the later one also brings the
// success word, so judging read by read would give 100%. The third shows that a failing exit
// status outweighs a good summary. In the fourth the last line has no line end and must still be
// judged when the output closes.
TEST_F(BatchRunTest, TheEndIsJudgedByWholeLinesAndTheExitStatus) {
    struct Case {
        const char* name;
        const char* script;
        const char* status;
    };
    // The pauses put the pieces of a line into separate reads.
    const Case cases[] = {
        {"summary split across reads",
         "printf 'video:1kB glo'\nsleep 0.3\nprintf 'bal headers\\n'\n", "100%"},
        {"failure word split across reads",
         "printf 'Un'\nsleep 0.3\nprintf 'able to write trailer\\nvideo:1kB global\\n'\n",
         " -  -  -  "},
        {"summary, then a failing exit status", "printf 'video:1kB global headers\\n'\nexit 1\n",
         " -  -  -  "},
        {"last line without an end", "printf 'video:1kB global headers'\n", "100%"},
    };
    for (const Case& c : cases) {
        addJob(QString::fromLatin1(c.name), QString::fromLatin1(c.script));
    }
    BatchRun run(model_, prompter_, exeDir_);
    ASSERT_TRUE(runWithin(run));
    for (int row = 0; row < model_.rowCount(); ++row) {
        // The model holds these rows alone, added in the order of the table, so the row number is
        // also the index of the case.
        EXPECT_EQ(status(row), QString::fromLatin1(cases[row].status)) << cases[row].name;
        EXPECT_FALSE(model_.isConverting(row)) << cases[row].name;
    }
}

// Each case spoils one input of the calculation before the tool is started. The reason has to
// appear both in the row's hint and in the log, while the run carries on without a message box.
TEST_F(BatchRunTest, JobsWhoseNumbersCannotBeComputedFailWithALogLine) {
    struct Case {
        const char* name;
        std::function<void(TStartRecord&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"size", [](TStartRecord& r) { r.VideoSize = QStringLiteral("320*"); },
         "its frame size \"320*\" is not two whole numbers"},
        {"height", [](TStartRecord& r) { r.VideoSize = QStringLiteral("320*0"); },
         "the frame size 320*0 has a height of 0"},
        {"source",
         [](TStartRecord& r) {
             // A probe that printed nothing: not known to be sound only.
             r.SourceDuration = QStringLiteral("--:--:--");
             r.Width = 0;
             r.Height = 0;
         },
         "the source's frame size is unknown (0x0)"},
        {"length", [](TStartRecord& r) { r.Duration = QStringLiteral("--:--:--"); },
         "its length \"--:--:--\" is not a time"},
        {"zero", [](TStartRecord& r) { r.Duration = QStringLiteral("00:00:00"); },
         "the range to convert has no length"},
    };
    for (const Case& c : cases) {
        addJob(QString::fromLatin1(c.name), Succeeds, QStringLiteral("ready"), c.change);
    }
    // As this row follows the table's, its number equals the number of cases and serves below as
    // the loop's limit.
    const int good = addJob(QStringLiteral("good"), Succeeds);
    BatchRun run(model_, prompter_, exeDir_);
    watch(run);

    ASSERT_TRUE(runWithin(run));

    // The scripts of the spoiled rows would have succeeded, so their absence here shows that the
    // tool was never started for them.
    EXPECT_EQ(startedSources(), QStringList{"good"});
    for (int row = 0; row < good; ++row) {
        const Case& c = cases[row];
        EXPECT_EQ(status(row), QStringLiteral(" -  -  -  ")) << c.name;
        EXPECT_TRUE(
            model_.cellNote(row, JobListModel::StatusColumn)
                .startsWith(QStringLiteral("Not converted: ") + QString::fromLatin1(c.reason)))
            << c.name << ": " << model_.cellNote(row, JobListModel::StatusColumn).toStdString();
        EXPECT_TRUE(
            log().contains(QStringLiteral("Movaro: %1.flv was not converted: %2")
                               .arg(QString::fromLatin1(c.name), QString::fromLatin1(c.reason))))
            << c.name << "\n"
            << log().toStdString();
    }
    EXPECT_EQ(status(good), QStringLiteral("100%"));
    EXPECT_TRUE(prompter_.shown.empty());
    EXPECT_EQ(window_.afterDone, 1);
    EXPECT_EQ(window_.events.filter(QStringLiteral("listButtons:")).last(),
              QStringLiteral("listButtons:1"));
}

TEST_F(BatchRunTest, AMissingOrUnusableTranscoderIsToldOnceAndNothingRuns) {
    const QString tool = QDir(exeDir_).filePath(QStringLiteral("Quodec"));
    addJob(QStringLiteral("one"), Succeeds);
    addJob(QStringLiteral("two"), Succeeds, QStringLiteral(" -  -  -  "));
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* says;
    };
    // The order counts: the first case needs the tool to be there so that its permission can be
    // taken away, and the second then removes it for good.
    const Case cases[] = {
        {"not executable",
         [&] { QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner); },
         "is not executable"},
        {"missing", [&] { QFile::remove(tool); }, "cannot find its transcoder Quodec"},
    };
    for (const Case& c : cases) {
        c.spoil();
        prompter_.shown.clear();
        // The prompter and the window record are shared by both rounds, so they are emptied to
        // make "exactly one message" and "no events" hold for this round alone.
        window_ = {};
        BatchRun run(model_, prompter_, exeDir_);
        watch(run);

        EXPECT_FALSE(run.run()) << c.what;

        const QStringList messages = prompter_.texts(QStringLiteral("message"));
        ASSERT_EQ(messages.size(), 1) << c.what;
        EXPECT_TRUE(messages.first().contains(QString::fromLatin1(c.says))) << c.what;
        EXPECT_TRUE(messages.first().contains(tool)) << c.what;
        EXPECT_EQ(status(0), QStringLiteral("ready")) << c.what;
        EXPECT_EQ(status(1), QStringLiteral(" -  -  -  ")) << c.what;
        // The tool is checked before anything is announced, so the window never leaves its idle
        // state and no row changes its status, not even the one that failed earlier.
        EXPECT_TRUE(window_.events.isEmpty()) << c.what;
        EXPECT_TRUE(run.jobDone()) << c.what;
    }
    EXPECT_TRUE(startedSources().isEmpty());
}

TEST_F(BatchRunTest, AllRowsFinishedStartsNothingAndSaysSo) {
    addJob(QStringLiteral("done"), Succeeds, QStringLiteral("100%"));
    // Nothing to convert needs no transcoder either.
    QFile::remove(QDir(exeDir_).filePath(QStringLiteral("Quodec")));
    BatchRun run(model_, prompter_, exeDir_);
    watch(run);
    // With the tool removed, this message shows that run() looks for rows to convert first; the
    // other order would complain about the transcoder.
    EXPECT_FALSE(run.run());
    EXPECT_TRUE(startedSources().isEmpty());
    EXPECT_EQ(prompter_.texts(QStringLiteral("message")),
              QStringList{QStringLiteral(
                  "Nothing to convert: every file in the list has been converted already.")});
    // Not a run: the window is left as it was and no after-done step follows.
    EXPECT_TRUE(window_.events.isEmpty());
    EXPECT_EQ(window_.afterDone, 0);
}

TEST_F(BatchRunTest, RowsAddedDuringARunWaitAndASecondStartIsRefused) {
    addJob(QStringLiteral("running"), Succeeds);
    BatchRun run(model_, prompter_, exeDir_);
    // Starts as true so that the check below also fails if the handler never ran.
    bool secondRun = true;
    QObject::connect(&run, &BatchRun::jobStarted, [&](int row) {
        EXPECT_TRUE(model_.isSettled(row));
        if (row == 0) {
            // Both calls come from inside the run's own signal, while row 0 converts: the list
            // must bear a new row at that moment, and the second run() must answer false without
            // disturbing the first.
            addJob(QStringLiteral("late"), Succeeds);
            secondRun = run.run();
        }
    });
    ASSERT_TRUE(runWithin(run));
    EXPECT_FALSE(secondRun);
    EXPECT_EQ(startedSources(), QStringList{"running"});
    EXPECT_EQ(status(0), QStringLiteral("100%"));
    // The late row could have been converted, but the run keeps to the rows it began with unless
    // it is told to take in more.
    EXPECT_EQ(status(1), QStringLiteral("ready"));
}

TEST_F(BatchRunTest, RowsTakenIntoARunConvertInItAndItWaitsUntilNoMoreAreToCome) {
    // As the command line adds: rows come while the first ones convert, and the run lasts
    // until it is told that none are to come, also when it has nothing to do meanwhile.
    addJob(QStringLiteral("first"), Succeeds);
    BatchRun run(model_, prompter_, exeDir_);
    watch(run);
    // Without this the run would be over with the first row. The first end adds two rows and hands
    // them over; the one already at 100% is passed over, so "late" in row 2 is the next to
    // convert.
    run.setMoreRowsToCome(true);
    bool waited = false;
    QObject::connect(&run, &BatchRun::jobEnded, [&](int row) {
        if (row == 0) {
            addJob(QStringLiteral("done"), Succeeds, QStringLiteral("100%"));
            addJob(QStringLiteral("late"), Succeeds);
            run.takeNewRows();
            return;
        }
        // Reached when row 2 ends. After 300 ms without work the run must still be going with no
        // job left, and only the call that no more rows will come lets it finish.
        QTimer::singleShot(300, &run, [&] {
            waited = run.isRunning() && run.jobDone();
            run.setMoreRowsToCome(false);
        });
    });
    ASSERT_TRUE(runWithin(run));
    EXPECT_TRUE(waited) << "the run ended while more rows were to come";
    EXPECT_EQ(startedSources(), (QStringList{"first", "late"}));
    EXPECT_EQ(status(2), QStringLiteral("100%"));
    EXPECT_EQ(window_.summaries, QStringList{QStringLiteral("2 converted")});
    EXPECT_EQ(window_.afterDone, 1);
}

TEST_F(BatchRunTest, AbandonStopsTheJobPolitelyRemovesItsFileAndStartsNothingMore) {
    // One tool leaves at SIGTERM, the other has to be killed after the grace period.
    const QString scripts[] = {QStringLiteral("printf 'broken' > \"$out\"\nexec sleep 30\n"),
                               SlowAndDeaf};
    // Both rounds use the same folders but a cleared list and window record. The second script
    // ignores SIGTERM and loops without end, so nothing but a kill gets it out of the way.
    for (const QString& script : scripts) {
        model_.clear();
        window_ = {};
        addJob(QStringLiteral("running"), script);
        addJob(QStringLiteral("next"), Succeeds);
        BatchRun run(model_, prompter_, exeDir_);
        watch(run);
        QObject::connect(&run, &BatchRun::jobStarted,
                         [&run] { QTimer::singleShot(300, &run, [&run] { run.abandon(); }); });

        ASSERT_TRUE(runWithin(run));

        // The log of starts still holds the first round's entry, so only the last one is compared;
        // it would be "next" if the stop had let another job begin.
        EXPECT_EQ(startedSources().last(), QStringLiteral("running"));
        EXPECT_TRUE(run.jobDone());
        EXPECT_FALSE(anyStartedProcessAlive()) << "the run ends once the tool has gone";
        EXPECT_FALSE(QFileInfo::exists(model_.record(0).OutputPath));
        EXPECT_TRUE(partFiles(outDir_).isEmpty());
        // A stopped row goes back to "ready" and is not marked as failed, so the next run will
        // take it up again.
        EXPECT_EQ(status(0), QStringLiteral("ready"));
        EXPECT_EQ(status(1), QStringLiteral("ready"));
        EXPECT_EQ(window_.afterDone, 0);
        EXPECT_EQ(window_.events.filter(QStringLiteral("listButtons:")).last(),
                  QStringLiteral("listButtons:1"));
        EXPECT_EQ(window_.events.filter(QStringLiteral("startEnabled:")).last(),
                  QStringLiteral("startEnabled:1"));
        EXPECT_TRUE(log().contains(
            QStringLiteral("Movaro: converting was stopped; running.flv was not converted.")));
        // The summary counts the job that was cut off; the row that had not begun appears in
        // neither number.
        EXPECT_EQ(window_.summaries, QStringList{QStringLiteral("0 converted, 1 stopped")});
    }
}

TEST_F(BatchRunTest, WorksOnTheWindowsTimer) {
    addJob(QStringLiteral("one"), Succeeds);
    QTimer timer1;
    // Here the caller supplies the timer and calls tick() at each timeout. The run sets the
    // interval, starts the timer and stops it at the end, so the same timer can serve several
    // runs.
    BatchRun run(model_, prompter_, exeDir_, &timer1);
    int ticks = 0;
    QObject::connect(&timer1, &QTimer::timeout, [&] {
        ++ticks;
        run.tick();
    });
    ASSERT_TRUE(runWithin(run));
    EXPECT_EQ(timer1.interval(), 100);
    EXPECT_FALSE(timer1.isActive());
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(status(0), QStringLiteral("100%"));
    // A tick with no job changes nothing.
    run.tick();
    EXPECT_EQ(status(0), QStringLiteral("100%"));
}

// The long job keeps one of the two slots until row 4 ends, so the other rows pass through the
// second slot one after another. That makes the order of starts and ends predictable. Row 2 is
// finished already and is skipped.
TEST_F(BatchRunTest, SlotsFillInListOrderAndAnEndFreesItsSlotAtOnce) {
    addJob(QStringLiteral("long"), ConvertsUntilLetGo);
    addJob(QStringLiteral("second"), Succeeds);
    addJob(QStringLiteral("done"), Succeeds, QStringLiteral("100%"));
    addJob(QStringLiteral("third"), Succeeds);
    addJob(QStringLiteral("fourth"), Succeeds);
    BatchRun run(model_, prompter_, exeDir_);
    run.setFilesAtOnce(2);
    watch(run);
    int converting = 0;
    int most = 0;
    QStringList captions;
    // Follows how many jobs convert at the same moment and keeps the highest count, which must
    // reach the two slots and not exceed them.
    QObject::connect(&run, &BatchRun::jobStarted,
                     [&](int) { most = std::max(most, ++converting); });
    QObject::connect(&run, &BatchRun::jobEnded, [&](int row, bool) {
        --converting;
        if (row == 4) {
            letGo();
        }
    });
    QObject::connect(&run, &BatchRun::progressCaption,
                     [&](const QString& caption) { captions << caption; });
    QStringList longRowHints;
    // A row's hint is cleared when it is done, so the progress it showed before can only be caught
    // while it changes.
    QObject::connect(&model_, &QAbstractItemModel::dataChanged, [&](const QModelIndex& at) {
        const QString note = model_.cellNote(at.row(), JobListModel::StatusColumn);
        if (at.row() == 0 && !note.isEmpty()) {
            longRowHints << note;
        }
    });

    ASSERT_TRUE(runWithin(run));

    // Two tools that start together log their starts in either order.
    QStringList started = startedSources();
    started.sort();
    EXPECT_EQ(started, (QStringList{"fourth", "long", "second", "third"}));
    // Two is both the limit and what must be reached: a run that worked one row at a time would
    // stop at 1 here, and the long job would wait for a gate that nobody opens.
    EXPECT_EQ(most, 2);
    // Each end lets the next row in before anything else happens.
    EXPECT_EQ(jobEvents(), (QStringList{"started:0", "started:1", "ended:1:1", "started:3",
                                        "ended:3:1", "started:4", "ended:4:1", "ended:0:1"}));
    for (const int row : {0, 1, 3, 4}) {
        EXPECT_EQ(status(row), QStringLiteral("100%")) << row;
        // The row's own progress was its hint while it converted, and goes with it.
        EXPECT_TRUE(model_.cellNote(row, JobListModel::StatusColumn).isEmpty()) << row;
    }
    ASSERT_FALSE(longRowHints.isEmpty());
    // The long job keeps printing time=1.00 of a length of ten seconds, which is 10%.
    EXPECT_EQ(longRowHints.first(), QStringLiteral("10%"));
    EXPECT_EQ(window_.afterDone, 1);
    EXPECT_EQ(window_.events.last(), QStringLiteral("afterDone"));
    // The bar and its caption follow the whole run: four files of ten seconds.
    EXPECT_EQ(window_.events.filter(QStringLiteral("barStarted:")),
              QStringList{QStringLiteral("barStarted:40")});
    // The caption counts ended files against those this run has to convert. The row that was at
    // 100% before is in neither number, which gives 4 and not 5.
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_TRUE(captions.first().startsWith(QStringLiteral("0 of 4 files  -  0%")))
        << captions.first().toStdString();
    EXPECT_TRUE(captions.last().startsWith(QStringLiteral("4 of 4 files  -  100%")))
        << captions.last().toStdString();
    // Every line of the log says whose it is, and no line is cut by another job's.
    for (const QString& text : window_.logTexts) {
        // The number in brackets is the row plus one, so rows 0, 1, 3 and 4 appear as 1, 2, 4 and
        // 5. A [3] would mean that the finished row had been touched.
        for (const QString& line : SplitLogLines(text)) {
            EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("^\\[[1245]\\] "))))
                << line.toStdString();
        }
    }
    // The summary must stand right behind its mark in one piece, although two tools write at the
    // same time.
    for (const QString mark : {"[1] ", "[2] ", "[4] ", "[5] "}) {
        EXPECT_TRUE(log().contains(mark + QStringLiteral("video:1kB audio:1kB global headers")))
            << mark.toStdString();
    }
}

// The long job holds one slot throughout while three kinds of failure and a good job follow each
// other in the second. Each failure must free its slot and leave the long job alone.
TEST_F(BatchRunTest, AFailureACrashAndASilentToolEachFailAloneWhileTheOthersConvert) {
    addJob(QStringLiteral("long"), ConvertsUntilLetGo);
    addJob(QStringLiteral("bad"), Fails);
    addJob(QStringLiteral("killed"), IsKilled);
    addJob(QStringLiteral("silent"), FallsSilent);
    addJob(QStringLiteral("good"), Succeeds);
    BatchRun run(model_, prompter_, exeDir_);
    run.setFilesAtOnce(2);
    // The long job prints every 0.05 s and is never near this limit, so the quiet job is stopped
    // by its own silence although the run as a whole keeps receiving output.
    run.setSilenceLimit(500);
    watch(run);
    QObject::connect(&run, &BatchRun::jobEnded, [&](int row, bool) {
        if (row == 4) {
            letGo();
        }
    });

    ASSERT_TRUE(runWithin(run));

    // Numbers in the log are one higher than the row: [3] is the killed job in row 2 and [4] the
    // silent one in row 3.
    EXPECT_EQ(jobEvents(),
              (QStringList{"started:0", "started:1", "ended:1:0", "started:2", "ended:2:0",
                           "started:3", "ended:3:0", "started:4", "ended:4:1", "ended:0:1"}));
    EXPECT_EQ(status(0), QStringLiteral("100%"));
    for (const int row : {1, 2, 3}) {
        EXPECT_EQ(status(row), QStringLiteral(" -  -  -  ")) << row;
        EXPECT_FALSE(QFileInfo::exists(model_.record(row).OutputPath)) << row;
        EXPECT_FALSE(model_.cellNote(row, JobListModel::StatusColumn).isEmpty()) << row;
    }
    EXPECT_EQ(status(4), QStringLiteral("100%"));
    EXPECT_TRUE(log().contains(QStringLiteral("[3] Movaro: Quodec was killed or crashed")));
    EXPECT_TRUE(log().contains(QStringLiteral("[4] Movaro: Quodec printed nothing for 0.5 s")));
    EXPECT_EQ(window_.afterDone, 1);
}

TEST_F(BatchRunTest, StopWithThreeToolsRunningEndsAllThreeAndLeavesNoPartialFile) {
    // Two tools leave at SIGTERM, one has to be killed after the grace period.
    addJob(QStringLiteral("one"), ConvertsUntilStopped);
    addJob(QStringLiteral("deaf"), SlowAndDeaf);
    addJob(QStringLiteral("three"), ConvertsUntilStopped);
    addJob(QStringLiteral("waiting"), Succeeds);
    BatchRun run(model_, prompter_, exeDir_);
    run.setFilesAtOnce(3);
    watch(run);
    QObject::connect(&run, &BatchRun::jobStarted, [&run](int row) {
        // Row 2 is the last to get a slot, so all three tools have been started when the clock for
        // the stop begins, and each has 300 ms to write its part.
        if (row == 2) {
            QTimer::singleShot(300, &run, [&run] { run.abandon(); });
        }
    });

    ASSERT_TRUE(runWithin(run));

    QStringList started = startedSources();
    started.sort();
    EXPECT_EQ(started, (QStringList{"deaf", "one", "three"}));
    EXPECT_FALSE(anyStartedProcessAlive());
    EXPECT_EQ(run.convertingCount(), 0);
    for (int row = 0; row < 4; ++row) {
        // The waiting row is checked with the others: it was ready from the beginning and must not
        // have been started in a slot that the stop set free.
        EXPECT_EQ(status(row), QStringLiteral("ready")) << row;
        EXPECT_FALSE(QFileInfo::exists(model_.record(row).OutputPath)) << row;
        EXPECT_FALSE(model_.isConverting(row)) << row;
    }
    EXPECT_TRUE(partFiles(outDir_).isEmpty());
    EXPECT_EQ(window_.afterDone, 0);
    // One line for each tool that was running; the row that never started gets none.
    EXPECT_EQ(log().count(QStringLiteral("Movaro: converting was stopped;")), 3);
    EXPECT_EQ(window_.events.filter(QStringLiteral("startEnabled:")).last(),
              QStringLiteral("startEnabled:1"));
}

TEST_F(BatchRunTest, LocksAreHeldExactlyWhileAnyJobConverts) {
    addJob(QStringLiteral("long"), ConvertsUntilLetGo);
    // This row fails before a tool is started for it. It must neither make the controller take the
    // lock on its own account nor release the one held for the long job.
    addJob(QStringLiteral("no size"), Succeeds, QStringLiteral("ready"),
           [](TStartRecord& r) { r.VideoSize = QStringLiteral("320*"); });
    addJob(QStringLiteral("short"), Succeeds);
    addJob(QStringLiteral("last"), Succeeds);
    AbsentPower power;
    AfterDoneController::WindowHooks hooks;
    hooks.converting = [] { return false; };
    hooks.stopPreview = [] {};
    AfterDoneController controller(model_, power, prompter_, nullptr, {}, hooks);
    BatchRun run(model_, prompter_, exeDir_);
    run.setFilesAtOnce(2);
    QObject::connect(&run, &BatchRun::runStarted, &controller, &AfterDoneController::runStarted);
    QObject::connect(&run, &BatchRun::jobStarted, &controller, &AfterDoneController::jobStarted);
    QObject::connect(&run, &BatchRun::jobEnded, &controller, &AfterDoneController::jobEnded);
    QStringList wrong;
    // Compares the lock with the count of converting jobs at every start and end and collects the
    // mismatches, so a failure lists each moment at which the two disagreed.
    auto check = [&](const char* when, int row) {
        if (power.inhibiting() != (run.convertingCount() > 0)) {
            wrong << QStringLiteral("%1:%2").arg(QString::fromLatin1(when)).arg(row);
        }
    };
    // These connections come after the controller's on purpose: slots run in the order of
    // connecting, so each check sees the lock as the controller left it after the same signal.
    QObject::connect(&run, &BatchRun::jobStarted, [&](int row) { check("started", row); });
    QObject::connect(&run, &BatchRun::jobEnded, [&](int row, bool) {
        check("ended", row);
        if (row == 3) {
            letGo();
        }
    });

    ASSERT_TRUE(runWithin(run));

    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(power.inhibiting());
    EXPECT_EQ(status(1), QStringLiteral(" -  -  -  "));
    EXPECT_EQ(status(3), QStringLiteral("100%"));
}

// ---- Outputs appear only whole, and only ours ----------------------------------------------

TEST_F(BatchRunTest, TheToolIsToldToPublishWithoutReplacingUnlessTheUserAgreed) {
    // Both outputs exist beforehand; the difference is that the second row's record names its file
    // as one that may be replaced.
    writeFile(QDir(outDir_).filePath(QStringLiteral("kept.mp4")), QStringLiteral("old"));
    writeFile(QDir(outDir_).filePath(QStringLiteral("replaced.mp4")), QStringLiteral("old"));
    addJob(QStringLiteral("kept"), Succeeds);
    addJob(QStringLiteral("replaced"), Succeeds, QStringLiteral("ready"), [this](TStartRecord& r) {
        r.ReplacePath = QDir(outDir_).filePath(QStringLiteral("replaced.mp4"));
    });
    BatchRun run(model_, prompter_, exeDir_);
    ASSERT_TRUE(runWithin(run));

    QFile args(QDir(exeDir_).filePath(QStringLiteral("args.log")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The jobs run one after another here, so the first line belongs to "kept" and the second to
    // "replaced".
    const QStringList lines = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'));
    // An existing file is never the target, and one appearing meanwhile gets the next name.
    EXPECT_TRUE(
        lines.at(0).endsWith(QStringLiteral("[-clash][number][%1/kept-1.mp4]").arg(outDir_)))
        << lines.at(0).toStdString();
    // Without the user's consent the run picks a free name itself, kept-1.mp4, and must not pass
    // the switch that allows replacing.
    EXPECT_FALSE(lines.at(0).contains(QStringLiteral("[-y]")));
    // The file the user agreed to replace is replaced by the tool, once the new one is whole.
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("[-y][%1/replaced.mp4]").arg(outDir_)))
        << lines.at(1).toStdString();
    EXPECT_EQ(testfiles::readAll(QDir(outDir_).filePath(QStringLiteral("kept.mp4"))), "old");
    EXPECT_EQ(status(0), QStringLiteral("100%"));
    EXPECT_EQ(status(1), QStringLiteral("100%"));
    // The consent is used up by the conversion. Converting the row once more would not replace a
    // file on the strength of the old answer.
    EXPECT_TRUE(model_.record(1).ReplacePath.isEmpty());
}

TEST_F(BatchRunTest, ANameTakenMeanwhileIsReportedAndAnyWordInItIsNoVerdict) {
    // The tool found the name taken when the file was whole and took the next one; that name
    // holds both a failure word and the success word, which must not judge the job.
    addJob(QStringLiteral("taken"),
           QStringLiteral("printf 'time=5.00 bitrate= 1kbits/s\\r'\n"
                          "publish \"$(dirname \"$final\")/Error global-1.mp4\"\n"
                          "sleep 0.2\n"
                          "printf 'video:1kB audio:1kB global headers:0kB\\n'\n"));
    BatchRun run(model_, prompter_, exeDir_);
    watch(run);
    ASSERT_TRUE(runWithin(run));

    // publish was given this name instead of the one the run had asked for. The run learns it from
    // the "Output file:" line, and the record and the Destination cell have to follow, or they
    // would point to a file that is not there.
    const QString written = QDir(outDir_).filePath(QStringLiteral("Error global-1.mp4"));
    EXPECT_EQ(status(0), QStringLiteral("100%")) << log().toStdString();
    EXPECT_EQ(model_.record(0).OutputPath.text(), written);
    EXPECT_EQ(model_.cell(0, JobListModel::DestinationColumn),
              QStringLiteral("Error global-1.mp4"));
    EXPECT_TRUE(QFileInfo(written).isFile());
    EXPECT_TRUE(log().contains(QStringLiteral("was written as Error global-1.mp4")));
}

TEST_F(BatchRunTest, WhatWentAlongIsToldInTheRowsHintAndToTheCaller) {
    // A null pointer and an empty string mean different things here: an empty "carried" expects a
    // signal with empty text, as after "Carried: nothing", while null expects no signal, as when
    // the tool prints no such line.
    struct Case {
        const char* name;
        const char* lines; // between the publication and the end
        bool succeeds;
        const char* note;    // the Status hint; nullptr: a failure's
        const char* carried; // what the caller hears; nullptr: nothing
    };
    const Case cases[] = {
        {"all", "printf 'Carried: title, artist, 5 chapters, cover\\n'\n", true,
         "Carried: title, artist, 5 chapters, cover", "title, artist, 5 chapters, cover"},
        {"none", "printf 'Carried: nothing\\n'\n", true, "", ""},
        {"older", "", true, "", nullptr},
        {"failed", "printf 'Carried: cover\\nError writing the end\\n'\nexit 1\n", false, nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        // Each script publishes first, then prints the case's own lines and then the summary. The
        // failing one exits before the summary, so what it had carried must not be reported.
        addJob(QString::fromLatin1(c.name),
               QStringLiteral("printf 'time=5.00 bitrate= 1kbits/s\\r'\npublish\n") +
                   QString::fromLatin1(c.lines) +
                   QStringLiteral("printf 'video:1kB audio:1kB global headers:0kB\\n'\n"));
    }
    BatchRun run(model_, prompter_, exeDir_);
    watch(run);
    QStringList heard;
    QObject::connect(&run, &BatchRun::jobCarried, [&heard](int row, const QString& what) {
        heard << QStringLiteral("%1:%2").arg(row).arg(what);
    });
    ASSERT_TRUE(runWithin(run));

    QStringList expected;
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const Case& c = cases[row];
        EXPECT_EQ(status(row), c.succeeds ? JobStatus::Done : JobStatus::Failed) << c.name;
        // For the failed row the hint holds a reason for the failure, which other tests compare,
        // so it is left out here.
        if (c.note != nullptr) {
            EXPECT_EQ(model_.cellNote(row, JobListModel::StatusColumn), QString::fromLatin1(c.note))
                << c.name;
        }
        if (c.carried != nullptr) {
            expected << QStringLiteral("%1:%2").arg(row).arg(QString::fromLatin1(c.carried));
        }
    }
    EXPECT_EQ(heard, expected);
    // The log has the tool's own line.
    EXPECT_TRUE(log().contains(QStringLiteral("Carried: title, artist, 5 chapters, cover")));
}

// Once the tool has published, the file is whole under its final name, and a stop may no longer
// undo it. The two cases place the stop before and after the summary line, which must make no
// difference to the result.
TEST_F(BatchRunTest, AStopAfterThePublicationKeepsTheFileAndCountsItConverted) {
    struct Case {
        const char* name;
        const char* script; // publishes, then lingers deaf to SIGTERM for a moment
    };
    const Case cases[] = {
        {"before summary", "trap '' TERM\npublish\nsleep 0.6\n"
                           "printf 'video:1kB audio:1kB global headers:0kB\\n'\n"},
        {"after summary", "trap '' TERM\npublish\n"
                          "printf 'video:1kB audio:1kB global headers:0kB\\n'\nsleep 0.6\n"},
    };
    for (const Case& c : cases) {
        model_.clear();
        window_ = {};
        addJob(QString::fromLatin1(c.name), QString::fromLatin1(c.script));
        addJob(QStringLiteral("next"), Succeeds);
        BatchRun run(model_, prompter_, exeDir_);
        watch(run);
        QObject::connect(&run, &BatchRun::jobStarted, [&run](int row) {
            if (row == 0) {
                // The 300 ms fall into the 0.6 s for which the tool lingers after publishing. It
                // ignores SIGTERM, and so does the sleep it starts, since ignored signals are
                // inherited.
                QTimer::singleShot(300, &run, [&run] { run.abandon(); });
            }
        });
        ASSERT_TRUE(runWithin(run)) << c.name;

        EXPECT_EQ(status(0), QStringLiteral("100%")) << c.name << log().toStdString();
        EXPECT_TRUE(QFileInfo(model_.record(0).OutputPath).isFile()) << c.name;
        EXPECT_EQ(status(1), QStringLiteral("ready")) << c.name;
        EXPECT_TRUE(jobEvents().contains(QStringLiteral("ended:0:1"))) << c.name;
        // The job itself succeeded, but the run was stopped by hand, so the step that follows a
        // completed run is not taken.
        EXPECT_EQ(window_.afterDone, 0) << c.name;
    }
}

TEST_F(BatchRunTest, OnlyTheUnfinishedPartOfOurOwnKilledToolIsRemoved) {
    // Files by the output's name, and another process's part, are never ours to remove.
    const QString other = QDir(outDir_).filePath(QStringLiteral(".killed.mp4.1.part"));
    // It fits the pattern of a part for the same output, but the number in it is process 1, which
    // cannot be the tool's. Cleaning up by pattern alone would delete it.
    writeFile(other, QStringLiteral("someone else's"));
    // The tool also leaves a file under the final name without announcing a publication. For the
    // run that file belongs to someone else, so it must survive when the part is removed.
    addJob(QStringLiteral("killed"), QStringLiteral("printf 'partial' > \"$out\"\n"
                                                    "printf 'whole, by another' > \"$final\"\n"
                                                    "kill -KILL $$\n"));
    addJob(QStringLiteral("deaf"), SlowAndDeaf);
    BatchRun run(model_, prompter_, exeDir_);
    run.setFilesAtOnce(2);
    QObject::connect(&run, &BatchRun::jobStarted, [&run](int row) {
        // Both jobs start together in the two slots, so one run covers both ways of losing a tool:
        // one dies by itself, the other is killed after the stop.
        if (row == 1) {
            QTimer::singleShot(300, &run, [&run] { run.abandon(); });
        }
    });
    ASSERT_TRUE(runWithin(run));

    EXPECT_EQ(partFiles(outDir_), QStringList{QStringLiteral(".killed.mp4.1.part")});
    EXPECT_EQ(testfiles::readAll(QDir(outDir_).filePath(QStringLiteral("killed.mp4"))),
              "whole, by another");
    EXPECT_EQ(status(0), QStringLiteral(" -  -  -  "));
    EXPECT_EQ(status(1), QStringLiteral("ready"));
}

TEST_F(BatchRunTest, AJobThatCannotFitIsNotStartedAndTheRunGoesOn) {
    const QString small = dir_.filePath(QStringLiteral("small disk"));
    ASSERT_TRUE(QDir().mkpath(small));
    addJob(QStringLiteral("too big"), Succeeds, QStringLiteral("ready"), [&](TStartRecord& r) {
        r.OutputPath = QDir(small).filePath(QStringLiteral("too big.mp4"));
        // An hour at 768 + 128 = 896 kbit/s is 3600 * 896 / 8 = 403,200 kB, about 403 MB before
        // the margin and far more than the 5 MB free. The other row's ten seconds need about 1 MB.
        r.Duration = QStringLiteral("01:00:00");
    });
    addJob(QStringLiteral("fits"), Succeeds);
    BatchRun run(model_, prompter_, exeDir_);
    // Stands in for asking the file system, so the test needs no disk that is really full: 5 MB
    // for the small folder and 1 TB for any other. The LL keeps the larger product from
    // overflowing an int.
    run.setFreeSpaceProbe([&](const QString& folder) -> std::optional<qint64> {
        return folder == small ? 5 * 1000 * 1000 : 1000LL * 1000 * 1000 * 1000;
    });
    watch(run);
    ASSERT_TRUE(runWithin(run));

    EXPECT_EQ(startedSources(), QStringList{QStringLiteral("fits")});
    EXPECT_EQ(status(0), QStringLiteral(" -  -  -  "));
    // 3600 s at 768 + 128 kbit/s, with its margin: about 445 MB.
    EXPECT_EQ(model_.cellNote(0, JobListModel::StatusColumn),
              QStringLiteral("Not enough space in %1: about 445 MB needed, 5 MB free.").arg(small));
    EXPECT_EQ(status(1), QStringLiteral("100%"));
}

TEST_F(BatchRunTest, AFullDiskFailsOneJobAndStopsTheOthersToThatFolderOnly) {
    const QString full = dir_.filePath(QStringLiteral("full disk"));
    ASSERT_TRUE(QDir().mkpath(full));
    // The returned function is called later, inside addJob(), when the parameter is gone, so name
    // is copied into it; full lives as long as the test and may be held by reference.
    const auto toFull = [&](const QString& name) {
        return [&full, name](TStartRecord& r) { r.OutputPath = QDir(full).filePath(name); };
    };
    // The pause gives the second job time to start, so that the report of the full disk meets a
    // tool that is writing to the same folder.
    addJob(QStringLiteral("fills"),
           QStringLiteral("sleep 0.3\nprintf 'Error: The destination disk is full: \"%s\"\\n' "
                          "\"$(dirname \"$final\")\"\nexit 1\n"),
           QStringLiteral("ready"), toFull(QStringLiteral("fills.mp4")));
    // Left alone this tool would sleep for 30 s, beyond the time limit, so the test can only pass
    // if the run stops it.
    addJob(QStringLiteral("same disk"), ConvertsUntilStopped, QStringLiteral("ready"),
           toFull(QStringLiteral("same disk.mp4")));
    addJob(QStringLiteral("elsewhere"), Succeeds);
    addJob(QStringLiteral("later same disk"), Succeeds, QStringLiteral("ready"),
           toFull(QStringLiteral("later same disk.mp4")));
    BatchRun run(model_, prompter_, exeDir_);
    run.setFilesAtOnce(2);
    QStringList full_;
    QObject::connect(&run, &BatchRun::diskFull, [&](const QString& f) { full_ << f; });
    watch(run);
    ASSERT_TRUE(runWithin(run));

    // The signal names the folder and comes once, although three rows write there.
    EXPECT_EQ(full_, QStringList{full});
    EXPECT_EQ(status(0), QStringLiteral(" -  -  -  "));
    EXPECT_EQ(model_.cellNote(0, JobListModel::StatusColumn),
              QStringLiteral("The destination disk is full (%1).").arg(full));
    for (const int row : {1, 3}) {
        // Stopped or never started: they wait for room, and say why.
        EXPECT_EQ(status(row), QStringLiteral("ready")) << row;
        EXPECT_EQ(model_.cellNote(row, JobListModel::StatusColumn),
                  QStringLiteral("The destination disk is full (%1).").arg(full))
            << row;
    }
    EXPECT_EQ(status(2), QStringLiteral("100%"));
    // It could have converted, and a slot was free for it, but its folder was known to be full by
    // then. The row in the other folder went ahead.
    EXPECT_FALSE(startedSources().contains(QStringLiteral("later same disk")));
    // The tool that was stopped had begun a part; leaving it behind would take up room on the very
    // disk that has none.
    EXPECT_TRUE(partFiles(full).isEmpty());
}

} // namespace
