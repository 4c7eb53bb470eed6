// The job list kept as a snapshot and a journal of changes: every change comes back, a write
// ended at any step gives back the old or the new list, and a journal cut or damaged at any
// byte gives back all that is sound.
#include "jobs/job_list_journal.h"
#include "jobs/job_list_keeper.h"
#include "records/job_list_model.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "qt_printers.h"
#include "test_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The paths need not exist, since reading the list back does not look for the sources. The name
// goes into the source, the output and two cells, so that mixed-up rows show in a comparison.
void addRow(JobListModel& model, const QString& name) {
    auto r = std::make_unique<TStartRecord>();
    r->SourcePath = QStringLiteral("/in/") + name;
    r->SourceDuration = QStringLiteral("00:01:00");
    r->StartTime = QStringLiteral("00:00:00");
    r->Duration = QStringLiteral("00:01:00");
    r->OutputExt = QStringLiteral(".mp4");
    r->OutputPath = QStringLiteral("/out/") + name + QStringLiteral(".mp4");
    const JobListModel::Cells cells{name, QStringLiteral("1 MB"), r->SourceDuration,
                                    name + QStringLiteral(".mp4"), JobStatus::Ready};
    model.appendRow(cells, std::move(r));
}

// A list as the model shows it and as the file gives it back, one line per row.
QStringList shown(const JobListModel& model) {
    // Builds the same text per row as kept does: source, volume, then the cells in column order.
    // Both must change together, or equal lists will look different. The status has to be the last
    // column, because cells.last() is taken for it below; "57%" becomes ready there, while "100%"
    // stays.
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells{model.record(row).SourcePath,
                          QString::number(model.record(row).VolumePercent)};
        for (int column = 0; column < JobListModel::ColumnCount; ++column) {
            cells << model.cell(row, static_cast<JobListModel::Column>(column));
        }
        // A job cut short in its run comes back ready.
        if (cells.last().endsWith(QLatin1Char('%')) && cells.last() != JobStatus::Done) {
            cells.last() = JobStatus::Ready;
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Reads through readJobList, which takes the path of the snapshot and applies the journal that
// belongs to it.
QStringList kept(const QString& path) {
    const SavedJobList list = readJobList(path);
    QStringList rows;
    for (const SavedJob& job : list.jobs) {
        QStringList cells{job.record.SourcePath, QString::number(job.record.VolumePercent)};
        for (const QString& cell : job.cells) {
            cells << cell;
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

class JobListJournalTest : public ::testing::Test {
protected:
    // The order of these members matters: they are initialised from top to bottom, path needs dir,
    // and journal needs path.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("joblist.ini"));
    QString journal = jobListJournalPath(path);
};

TEST_F(JobListJournalTest, EveryKindOfChangeComesBackAndCostsOnlyItself) {
    JobListModel model;
    JobListKeeper keeper(model, path);
    for (int i = 0; i < 50; ++i) {
        addRow(model, QStringLiteral("clip %1.flv").arg(i));
    }
    keeper.saveNow();
    ASSERT_EQ(keeper.snapshots(), 1);
    // The size of the snapshot with 50 rows is the measure for the cases below: a change may add
    // less than a tenth of it to the journal.
    const qint64 list = QFile(path).size();

    struct Case {
        const char* name;
        bool written; // false: nothing that is kept changed
        std::function<void()> change;
    };
    // The cases run in this order on one model, and each starts from the rows the earlier ones
    // left. Their row numbers fit that state: 50 rows, 51 after the added one, 46 after the
    // removal.
    const Case cases[] = {
        {"a cell", true, [&] { model.setCell(3, JobListModel::StatusColumn, JobStatus::Done); }},
        {"a record written through the model", true,
         [&] {
             model.record(7).VolumePercent = 150;
             // The volume is written through a reference, which the model cannot see at that
             // moment. Handling events lets it notice the change before saveNow is called.
             QCoreApplication::processEvents();
         }},
        {"rows added", true, [&] { addRow(model, QStringLiteral("late.flv")); }},
        {"a row moved down and one up", true,
         [&] {
             model.moveRow(1, 40);
             model.moveRow(45, 2);
         }},
        {"rows removed, changed before", true,
         [&] {
             // Row 10 is changed and then removed, so its change must vanish with it. Row 30 is
             // changed and kept, but moves up to 26, because 0, 10, 11 and 12 go from above it.
             model.setCell(10, JobListModel::DestinationColumn, QStringLiteral("x.mp4"));
             model.setCell(30, JobListModel::DestinationColumn, QStringLiteral("y.mp4"));
             model.removeRowsAt({0, 10, 11, 12, 49});
         }},
        {"a row's run begins", true,
         [&] { model.setCell(5, JobListModel::StatusColumn, JobStatus::Started); }},
        {"a progress tick", false,
         [&] { model.setCell(5, JobListModel::StatusColumn, QStringLiteral("57%")); }},
        {"a record only read", false,
         [&] {
             EXPECT_EQ(model.record(8).VolumePercent, 100);
             QCoreApplication::processEvents();
         }},
    };
    for (const Case& c : cases) {
        const qint64 before = QFile(journal).size();
        c.change();
        keeper.saveNow();
        EXPECT_EQ(kept(path), shown(model)) << c.name;
        const qint64 grown = QFile(journal).size() - before;
        // Growth must match the flag in both directions: a kept change that writes nothing fails,
        // and so does a progress tick or a mere read that writes something.
        EXPECT_EQ(grown > 0, c.written) << c.name;
        EXPECT_LT(grown, list / 10) << c.name;
    }
    EXPECT_EQ(keeper.snapshots(), 1);

    // A journal grown past the list (with its moves and removals) is folded into a new one.
    for (int i = 0; keeper.snapshots() == 1 && i < 10000; ++i) {
        model.setCell(i % 40, JobListModel::DestinationColumn,
                      QStringLiteral("name %1.mp4").arg(i));
        keeper.saveNow();
    }
    EXPECT_EQ(keeper.snapshots(), 2);
    EXPECT_EQ(kept(path), shown(model));
    // The journal has started afresh with the new snapshot and does not carry the old entries
    // along.
    EXPECT_LT(QFile(journal).size(), 200);
    model.moveRow(0, 5);
    keeper.saveNow();
    EXPECT_EQ(kept(path), shown(model)) << "changes go on after the fold";

    // Cleared and filled again.
    model.clear();
    // Clearing and adding come before a single save, so the old rows must be gone although the
    // empty list was never saved in between.
    addRow(model, QStringLiteral("again.flv"));
    keeper.saveNow();
    EXPECT_EQ(kept(path), shown(model));

    model.clear();
    keeper.saveNow();
    EXPECT_FALSE(jobListExists(path));
}

// A child makes a change and saves it, and ends after step N of the write, for every N.
TEST_F(JobListJournalTest, AWriteEndedAtAnyStepGivesBackTheOldOrTheNewList) {
    const auto fill = [](JobListModel& model) {
        for (int i = 0; i < 5; ++i) {
            addRow(model, QStringLiteral("clip %1.flv").arg(i));
        }
    };
    // Changes a cell, adds a row and removes one, so that the write holds several kinds of change.
    // A list with some of them but not all is neither the old nor the new one and would fail.
    const auto change = [](JobListModel& model) {
        model.setCell(1, JobListModel::StatusColumn, JobStatus::Failed);
        addRow(model, QStringLiteral("new.flv"));
        model.removeRowsAt({3});
    };
    JobListModel changed;
    // A separate model gives the expected new list, as the shared one is changed in the children
    // alone and stays the same in the parent.
    fill(changed);
    change(changed);
    const QStringList after = shown(changed);

    JobListModel model;
    auto keeper = std::make_unique<JobListKeeper>(model, path);
    fill(model);
    keeper->saveNow();
    const QStringList before = shown(model);
    const QByteArray oldSnapshot = testfiles::readAll(path);
    const QByteArray oldJournal = testfiles::readAll(journal);

    struct Case {
        const char* name;
        bool freshKeeper; // its first write is a whole snapshot and a new journal
    };
    for (const Case& c : {Case{"appended to the journal", false}, Case{"a new snapshot", true}}) {
        bool finished = false;
        // The step number rises until a child gets through the whole write. The limit keeps the
        // loop from running on if none does.
        for (int step = 1; step < 30 && !finished; ++step) {
            SCOPED_TRACE(testing::Message() << c.name << ", ended after step " << step);
            // The child before may have changed both files, so the old pair is put back and each
            // step starts from the same state.
            testfiles::writeAll(path, oldSnapshot);
            testfiles::writeAll(journal, oldJournal);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Nothing is destroyed here: the writer's thread of the parent is not ours.
                std::unique_ptr<JobListKeeper> fresh;
                if (c.freshKeeper) {
                    fresh = std::make_unique<JobListKeeper>(model, path);
                }
                JobListKeeper& saving = fresh ? *fresh : *keeper;
                change(model);
                // Set after the change and right before the save, so that the steps counted are
                // those of this save.
                JobListJournal::endAfterStep(step);
                saving.saveNow();
                ::_exit(saving.writes() > 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            finished = WEXITSTATUS(status) == 0;
            // A child exits with 0 when its save has returned and with 70 when it was ended at its
            // step. Any other code means that something else went wrong in it.
            ASSERT_TRUE(finished || WEXITSTATUS(status) == 70) << WEXITSTATUS(status);
            const QStringList back = kept(path);
            if (finished) {
                EXPECT_EQ(back, after);
            } else {
                EXPECT_TRUE(back == before || back == after) << back.join('\n').toStdString();
            }
        }
        // Without a finished child the last steps of the write would not have been tried.
        EXPECT_TRUE(finished) << c.name;
    }
}

TEST_F(JobListJournalTest, AJournalCutOrDamagedAtAnyByteGivesBackAllThatIsSound) {
    JobListModel model;
    JobListKeeper keeper(model, path);
    addRow(model, QStringLiteral("one.flv"));
    addRow(model, QStringLiteral("two.flv"));
    keeper.saveNow();
    model.setCell(0, JobListModel::StatusColumn, JobStatus::Done);
    keeper.saveNow();
    const QStringList first = shown(model);
    const QByteArray sound = testfiles::readAll(journal);
    model.moveRow(0, 1);
    addRow(model, QStringLiteral("three.flv"));
    model.setCell(0, JobListModel::DestinationColumn, QStringLiteral("other.mp4"));
    keeper.saveNow();
    const QStringList second = shown(model);
    const QByteArray whole = testfiles::readAll(journal);
    // Saving must append: the old journal is the unchanged beginning of the new one. The loops
    // below rely on this when they take sound.size() as the start of the second save.
    ASSERT_TRUE(whole.startsWith(sound));
    // If both lists were equal, the checks below could not tell which of them came back.
    ASSERT_NE(first, second);

    // The move, the new row and the changed cell were saved together, so they count together. Even
    // with a single byte missing the list of the save before comes back, and not a part of the
    // three changes.
    for (qsizetype cut = sound.size(); cut <= whole.size(); ++cut) {
        testfiles::writeAll(journal, whole.left(cut));
        EXPECT_EQ(kept(path), cut == whole.size() ? second : first) << "cut at " << cut;
    }
    for (qsizetype at = sound.size(); at < whole.size(); at += 7) {
        QByteArray damaged = whole;
        // Flips one bit, so the byte is sure to differ from the sound one. Every seventh byte of
        // the second save is tried.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        testfiles::writeAll(journal, damaged);
        EXPECT_EQ(kept(path), first) << "damaged at " << at;
    }
    // A journal of another snapshot is not applied to this one.
    testfiles::writeAll(journal, QByteArray(whole).replace("Generation=", "Generation=f"));
    // The two rows of the snapshot remain. The third was added in the journal alone and does not
    // appear.
    EXPECT_EQ(kept(path).size(), 2);
}

} // namespace
