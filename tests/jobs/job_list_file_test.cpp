// The job list on disk: what goes in comes back, a write is all or nothing, a burst of
// changes is one write, and a damaged file gives back what is sound.
#include "fake_prompter.h"
#include "jobs/job_list_file.h"
#include "jobs/job_list_journal.h"
#include "jobs/job_list_keeper.h"
#include "jobs/job_list_restore.h"
#include "records/job_list_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "qt_printers.h"
#include "test_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A plausible job whose fields all hold values the reader accepts. Fields not set here keep the
// defaults of TStartRecord; the damage test relies on one of them being written as "ZoomMode=1".
TStartRecord record(const QString& source) {
    TStartRecord r;
    r.SourcePath = source;
    r.SourceDuration = QStringLiteral("00:01:00");
    r.StartTime = QStringLiteral("00:00:00");
    r.Duration = QStringLiteral("00:01:00");
    r.ProfileName = QStringLiteral("iPod Video 320x240");
    r.OutputExt = QStringLiteral(".mp4");
    r.Width = 320;
    r.Height = 240;
    r.VideoSize = QStringLiteral("320*240");
    r.VBR = QStringLiteral("768 kbps");
    r.OutputPath = QStringLiteral("/out/clip.mp4");
    return r;
}

// The cells follow the column order of the model: name, size, duration, destination, status. The
// model gets its own copy of the record, so changing r afterwards does not reach the row.
int addRow(JobListModel& model, const TStartRecord& r, const QString& status = JobStatus::Ready) {
    return model.appendRow({QStringLiteral("clip.flv"), QStringLiteral("1 MB"), r.SourceDuration,
                            QStringLiteral("clip.mp4"), status},
                           std::make_unique<TStartRecord>(r));
}

// Compares field by field. A field added to the record and the file must be added here too, or its
// loss on the way to disk and back goes unnoticed. A null and an empty QString compare equal, so
// this does not tell them apart.
bool sameRecord(const TStartRecord& a, const TStartRecord& b) {
    return a.SourcePath == b.SourcePath && a.SourceDuration == b.SourceDuration &&
           a.StartTime == b.StartTime && a.Duration == b.Duration &&
           a.ProfileName == b.ProfileName && a.OutputExt == b.OutputExt && a.Width == b.Width &&
           a.Height == b.Height && a.VideoSize == b.VideoSize && a.VFR == b.VFR &&
           a.VideoCodec == b.VideoCodec && a.VBR == b.VBR && a.ASR == b.ASR && a.AC == b.AC &&
           a.AudioCodec == b.AudioCodec && a.ABR == b.ABR && a.ZoomMode == b.ZoomMode &&
           a.CropTop == b.CropTop && a.CropLeft == b.CropLeft && a.CropRight == b.CropRight &&
           a.CropBottom == b.CropBottom && a.VolumePercent == b.VolumePercent &&
           a.OutputPath == b.OutputPath && a.Cover == b.Cover && a.CoverPicture == b.CoverPicture &&
           a.CopyAllowed == b.CopyAllowed;
}

TEST(JobListFile, EveryFieldComesBackAsItWent) {
    struct Case {
        const char* name;
        std::function<void(TStartRecord&)> change;
    };
    const Case cases[] = {
        {"plain", [](TStartRecord&) {}},
        {"long name",
         [](TStartRecord& r) { r.SourcePath = QStringLiteral("/in/") + QString(250, 'x'); }},
        {"name an alias link shows for bytes that are not UTF-8",
         [](TStartRecord& r) { r.SourcePath = QStringLiteral("/names/1f/caf") + QChar(0xFFFD); }},
        {"line breaks, percent, equals and blanks at the ends",
         [](TStartRecord& r) {
             // Each of these could break a line-based file: the line feed and the carriage return
             // would end the line early, the blanks at the ends could be trimmed, "[c]" looks like
             // a section, and "%41" must not come back as "A".
             r.SourcePath = QStringLiteral(" /in/a\nb\r%41=[c] ");
             r.OutputPath = QStringLiteral("/out/ 100% .mp4 ");
         }},
        {"unknown length",
         [](TStartRecord& r) {
             r.SourceDuration = QStringLiteral("--:--:--");
             r.Duration = QStringLiteral("--:--:--");
         }},
        {"no crop and a full crop",
         [](TStartRecord& r) {
             // Two sides are unset and two are set, so a reader that fills gaps with "0" or shifts
             // the values from one side to another is noticed.
             r.CropTop = QString();
             r.CropLeft = QStringLiteral("8");
             r.CropRight = QStringLiteral("16");
             r.CropBottom = QString();
         }},
        {"numbers at their edges",
         [](TStartRecord& r) {
             // Zero is a real value here, for the volume as for the size, and must not be taken
             // for a missing one and replaced by a default.
             r.ZoomMode = 3;
             r.VolumePercent = 0;
             r.Width = 0;
             r.Height = 0;
         }},
        {"trimmed, with a typed name and a user profile",
         [](TStartRecord& r) {
             r.StartTime = QStringLiteral("00:00:03");
             r.Duration = QStringLiteral("00:00:04");
             r.ProfileName = QStringLiteral("My Test 640 «ü»");
             r.OutputPath = QStringLiteral("/out/Mein Film(new).m4v");
         }},
        {"no cover", [](TStartRecord& r) { r.Cover = false; }},
        {"a snapshot as cover",
         [](TStartRecord& r) { r.CoverPicture = QStringLiteral("/shots/clip.flv-12.bmp"); }},
        {"copying forbidden", [](TStartRecord& r) { r.CopyAllowed = false; }},
    };
    JobListModel model;
    std::vector<TStartRecord> expected;
    for (const Case& c : cases) {
        TStartRecord r = record(QStringLiteral("/in/clip.flv"));
        c.change(r);
        expected.push_back(r);
        addRow(model, r);
    }
    // Changes cells after the rows were added, so that the file must take them from the model's
    // columns and not work them out from the records. The destination cell has a line break and
    // blanks, which need the same care as the paths.
    model.setCell(1, JobListModel::StatusColumn, JobStatus::Done);
    model.setCell(2, JobListModel::StatusColumn, JobStatus::Failed);
    model.setCell(3, JobListModel::DestinationColumn, QStringLiteral(" odd\ncell "));

    // A time in whole seconds, so that the comparison below holds even if the file stores no
    // fractions of a second.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    const SavedJobList back = parseJobList(jobListText(model, when));
    EXPECT_TRUE(back.problems.isEmpty()) << back.problems.join('|').toStdString();
    EXPECT_EQ(back.saved, when);
    // Ends the test on a wrong count, because the loop below uses the index of the expected
    // records for the jobs read back.
    ASSERT_EQ(back.jobs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(sameRecord(back.jobs[i].record, expected[i])) << cases[i].name;
        for (int column = 0; column < JobListModel::ColumnCount; ++column) {
            EXPECT_EQ(back.jobs[i].cells[static_cast<size_t>(column)],
                      model.cell(static_cast<int>(i), static_cast<JobListModel::Column>(column)))
                << cases[i].name << " column " << column;
        }
    }
}

TEST(JobListFile, AConvertingJobComesBackReadyAndOnlyItsToolsOwnUnfinishedFilesGo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Creates the file and returns its full path, so that a record can be given a source or output
    // that exists in one expression. Paths made with dir.filePath alone are the missing ones.
    const auto file = [&dir](const char* name, const QByteArray& bytes = "x") {
        testfiles::writeAll(dir.filePath(QString::fromLatin1(name)), bytes);
        return dir.filePath(QString::fromLatin1(name));
    };
    JobListModel model;
    TStartRecord done = record(file("a.flv"));
    done.OutputPath = file("a.mp4");
    TStartRecord doneButGone = record(file("b.flv"));
    doneButGone.OutputPath = dir.filePath(QStringLiteral("b.mp4"));
    // Converted again after the crash: the whole file under the name is the user's.
    TStartRecord converting = record(file("c.flv"));
    converting.OutputPath = file("c.mp4", "whole, converted again");
    // The unfinished file has a hidden name made from the output name, a number and ".part". It
    // belongs to the converting job, whose output is c.mp4.
    const QString killedPart = file(".c.mp4.4194304.part", "half");
    TStartRecord percent = record(file("d.flv"));
    percent.OutputPath = dir.filePath(QStringLiteral("d.mp4"));
    // The same pattern, but no job in the list has e.mp4 as its output, so this file must stay.
    const QString otherName = file(".e.mp4.4194304.part", "another job's");
    TStartRecord sourceGone = record(dir.filePath(QStringLiteral("gone.flv")));
    addRow(model, done, JobStatus::Done);
    addRow(model, doneButGone, JobStatus::Done);
    addRow(model, converting, JobStatus::Started);
    model.setConverting(2, true);
    addRow(model, percent, QStringLiteral("57%")); // its tool was running too
    addRow(model, sourceGone, JobStatus::Failed);

    // The list goes through the text form first, as after a crash. prepareRestore then compares
    // the jobs with the disk: it deletes leftovers, resets statuses and sorts out jobs whose
    // source is gone.
    const RestoredJobs restored =
        prepareRestore(parseJobList(jobListText(model, QDateTime::currentDateTimeUtc())).jobs);
    // Five rows were saved, and the one whose source is missing is left out. It is reported in
    // missingSources instead.
    ASSERT_EQ(restored.jobs.size(), 4U);
    const QStringList statuses{restored.jobs[0].cells[JobListModel::StatusColumn],
                               restored.jobs[1].cells[JobListModel::StatusColumn],
                               restored.jobs[2].cells[JobListModel::StatusColumn],
                               restored.jobs[3].cells[JobListModel::StatusColumn]};
    // Done stays at "100%" just for the first job, whose output exists. The second was done too,
    // but its output is gone, so it has to be converted again.
    EXPECT_EQ(statuses, (QStringList{"100%", "ready", "ready", "ready"}));
    EXPECT_TRUE(QFile::exists(done.OutputPath));
    EXPECT_EQ(testfiles::readAll(converting.OutputPath), "whole, converted again");
    EXPECT_FALSE(QFile::exists(killedPart));
    EXPECT_TRUE(QFile::exists(otherName));
    EXPECT_EQ(restored.removedOutputs, QStringList{killedPart});
    EXPECT_EQ(restored.missingSources, QStringList{sourceGone.SourcePath});
}

TEST(JobListFile, ADamagedFileGivesBackWhatIsSound) {
    JobListModel model;
    addRow(model, record(QStringLiteral("/in/one.flv")));
    addRow(model, record(QStringLiteral("/in/two.flv")));
    const QByteArray whole = jobListText(model, QDateTime::currentDateTimeUtc());
    // Searches that start at this offset hit the second job, so the damage leaves the first one
    // sound.
    const qsizetype second = whole.indexOf("[Job 2]");
    struct Case {
        const char* name;
        QByteArray text;
        size_t jobs;
        int problems;
    };
    QByteArray badNumber = whole;
    // The length given to replace must match the old text: nine characters for "Width=320". The
    // longer or shorter new text shifts the rest of the file, which is harmless because each
    // variant starts from its own copy.
    badNumber.replace(whole.indexOf("Width=320", second), 9, "Width=wide");
    QByteArray noSource = whole;
    noSource.replace(whole.indexOf("SourcePath=/in/one.flv"), 22, "SourcePath=");
    QByteArray zoom = whole;
    zoom.replace(whole.indexOf("ZoomMode=1", second), 10, "ZoomMode=9");
    // The two counts are the jobs given back and the problems reported. A damaged job is dropped
    // whole, at the cost of one problem, and its neighbour survives. An empty or foreign file
    // gives no job but still one problem, so the caller can tell it from a sound list. The binary
    // text needs its explicit length, since it begins with a zero byte that would otherwise end it
    // at once.
    const Case cases[] = {
        {"cut in the second job", whole.left(second + 40), 1, 1},
        {"cut in its last line", whole.left(whole.size() - 7), 1, 1},
        {"a number that is none", badNumber, 1, 1},
        {"a job without a source", noSource, 1, 1},
        {"a value out of range", zoom, 1, 1},
        {"windows line ends", QByteArray(whole).replace("\n", "\r\n"), 2, 0},
        {"unknown keys and sections", whole + "\n[Other]\nX=1\n[Job 9]\nStrange=1\n", 2, 1},
        {"a foreign file", "[Profiles]\nName=x\n", 0, 1},
        {"empty", "", 0, 1},
        {"binary", QByteArray("\0\xff\x01[Job 1]\n", 10), 0, 1},
    };
    for (const Case& c : cases) {
        const SavedJobList back = parseJobList(c.text);
        EXPECT_EQ(back.jobs.size(), c.jobs) << c.name;
        EXPECT_EQ(back.problems.size(), c.problems)
            << c.name << ": " << back.problems.join('|').toStdString();
    }
}

TEST(JobListFile, AWriteIsWholeOrNotAtAll) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("joblist.ini"));
    const QByteArray before(1000, 'a');
    ASSERT_TRUE(writeFileAtomically(path, before));
    // A child writes a large new text and is killed in the middle.
    const QByteArray after(64 * 1024 * 1024, 'b');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit, so no destructor runs in it; the one of QTemporaryDir
        // would remove the folder that the parent still reads.
        writeFileAtomically(path, after);
        ::_exit(0);
    }
    ::usleep(30000);
    ::kill(child, SIGKILL);
    // The child must be gone before the file is read. Its status is not checked, because it may
    // have finished before the signal came, and the old and the new text are both accepted.
    int status = 0;
    ::waitpid(child, &status, 0);
    const QByteArray now = testfiles::readAll(path);
    EXPECT_TRUE(now == before || now == after)
        << "a write cut short left " << now.size() << " bytes";
    // One file with "joblist" in its name remains, the list itself, and no partly written one lies
    // next to it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("joblist")).size(), 1)
        << QDir(dir.path()).entryList(QDir::Files).join(' ').toStdString();
}

TEST(JobListKeeper, ABurstOfChangesIsOneWriteAndAnEmptyListNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("joblist.ini"));
    JobListModel model;
    JobListKeeper keeper(model, path);
    for (int i = 0; i < 100; ++i) {
        addRow(model, record(QStringLiteral("/in/%1.flv").arg(i)));
    }
    // Together with the rows added above this makes 300 changes before the wait begins, and they
    // must end up in a single write.
    for (int row = 0; row < 100; ++row) {
        model.record(row).ProfileName = QStringLiteral("Other");
        model.setCell(row, JobListModel::DestinationColumn, QStringLiteral("x.mp4"));
    }
    ASSERT_TRUE(waitUntil([&] { return keeper.writes() > 0; }));
    EXPECT_EQ(keeper.writes(), 1);
    EXPECT_EQ(readJobList(path).jobs.size(), 100U);

    // A setting written into a record reached through the model is told by the model.
    model.record(5).VolumePercent = 150;
    // The record was changed through a plain reference, without a call to setCell, so this waits
    // until the change has been noticed and saved by itself.
    ASSERT_TRUE(waitUntil([&] { return keeper.writes() == 2; }, 5000));
    EXPECT_EQ(readJobList(path).jobs[5].record.VolumePercent, 150);
    // Nothing changed, nothing written.
    keeper.saveNow();
    EXPECT_EQ(keeper.writes(), 2);

    model.clear();
    // An empty list is kept as no file at all. Waiting here, before discard, shows that clearing
    // the model alone removes it.
    ASSERT_TRUE(waitUntil([&] { return !jobListExists(path); }));
    keeper.discard();
    // After discard the keeper must stay silent, even for a new row followed by an explicit
    // saveNow.
    addRow(model, record(QStringLiteral("/in/late.flv")));
    keeper.saveNow();
    EXPECT_FALSE(QFile::exists(path)) << "nothing is written after a normal end";
}

TEST(JobListKeeper, AFailedSaveIsToldOnceKeepsTheOldFileAndIsTriedAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder that cannot hold the file (a file stands in its way), as a full or read-only
    // disk refuses it; permissions would not stop a test run as root.
    const QString folder = dir.filePath(QStringLiteral("data"));
    testfiles::writeAll(folder, "in the way");
    const QString path = folder + QStringLiteral("/joblist.ini");
    JobListModel model;
    JobListKeeper keeper(model, path);
    QStringList told;
    int again = 0;
    QObject::connect(&keeper, &JobListKeeper::saveFailed,
                     [&told](const QString& reason) { told << reason; });
    QObject::connect(&keeper, &JobListKeeper::savedAgain, [&again] { ++again; });
    addRow(model, record(QStringLiteral("/in/one.flv")));
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
    // A second change and a second failing save while the folder is still blocked. The signal must
    // not be sent again, or the user would be told at every change.
    addRow(model, record(QStringLiteral("/in/two.flv")));
    keeper.saveNow();
    EXPECT_EQ(told.size(), 1) << "told once, not at every change";
    EXPECT_FALSE(told.first().isEmpty());

    // Room again: the next change, or the retry, saves the list.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    // No row is touched after the folder becomes usable, so it is the keeper's own retry that gets
    // through here.
    ASSERT_TRUE(waitUntil([&] { return again == 1; }, 5000));
    // Both rows are there, including the one added while saving failed. Parsing this file alone
    // shows that they are in the snapshot and do not depend on a journal.
    EXPECT_EQ(parseJobList(testfiles::readAll(path)).jobs.size(), 2U);
}

TEST(JobListRestore, YesBringsTheRowsBackNoAndNothingSoundDiscardTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("joblist.ini"));
    const QString kept = dir.filePath(QStringLiteral("kept.flv"));
    testfiles::writeAll(kept, "x");
    JobListModel saved;
    addRow(saved, record(kept));
    // This source is never created, so the question speaks of two files but a yes brings back one
    // row.
    addRow(saved, record(dir.filePath(QStringLiteral("gone.flv"))));
    const QByteArray text =
        jobListText(saved, QDateTime(QDate(2026, 12, 14), QTime(22, 5), Qt::LocalTime));

    // The file, the prompter and the model are made anew for each answer, because the no deletes
    // the file.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        testfiles::writeAll(path, text);
        FakePrompter prompter;
        prompter.confirmAnswers.push_back(yes);
        JobListModel model;
        offerJobListRestore(model, prompter, path);
        const QStringList asked = prompter.texts(QStringLiteral("confirm"));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Restore the list of 2 files from ")))
            << asked[0].toStdString();
        EXPECT_EQ(model.rowCount(), yes ? 1 : 0);
        if (yes) {
            EXPECT_EQ(model.record(0).SourcePath, kept);
            const QStringList told = prompter.texts(QStringLiteral("message"));
            ASSERT_EQ(told.size(), 1);
            // The job that could not be restored is named to the user by its path and not dropped
            // silently.
            EXPECT_TRUE(told[0].contains(dir.filePath(QStringLiteral("gone.flv"))));
        } else {
            EXPECT_FALSE(QFile::exists(path));
        }
    }

    // No, while files named on the command line were added meanwhile: the file is theirs now.
    testfiles::writeAll(path, text);
    struct AddingPrompter : FakePrompter {
        JobListModel* model = nullptr;
        QString source;
        // Adds a row while the question is open, which is when files from the command line could
        // arrive. The answer then comes from the base class, with nothing put into confirmAnswers.
        bool confirm(const QString& text, const QString& detail, Default button) override {
            addRow(*model, record(source));
            return FakePrompter::confirm(text, detail, button);
        }
    } adding;
    JobListModel during;
    adding.model = &during;
    adding.source = kept;
    offerJobListRestore(during, adding, path);
    // The one row is the one added during the question. A yes would have brought back the saved
    // row with the same source as well and made it two.
    EXPECT_EQ(during.rowCount(), 1);
    EXPECT_TRUE(QFile::exists(path));

    // Nothing sound in it: no question, and the file goes.
    testfiles::writeAll(path, "[Movaro job list]\n[Job 1]\nWidth=x\n");
    FakePrompter prompter;
    JobListModel model;
    offerJobListRestore(model, prompter, path);
    // Nothing at all was shown, neither a question nor a message, as there is no job to offer.
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
