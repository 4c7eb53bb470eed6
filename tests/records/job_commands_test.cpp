/*
 * Runs the job list's row commands (move, remove, choose targets, store an edit, convert again)
 * and its display text against a real model and selection model. A test fills the list, selects
 * rows or sets their status, calls a command, then reads back cells, records and selection. Cells
 * and records are stored as pairs, so a command that changes row positions has to carry both. What
 * a command may do to a row depends on two separate things: the status text in its cell and the
 * converting mark.
 */
#include "records/job_commands.h"
#include "records/job_list_model.h"
#include "records/start_record.h"

#include <QItemSelectionModel>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A list of rows named "a", "b", ...; each record remembers its row's name.
class JobCommands : public ::testing::Test {
protected:
    // Appends without clearing, so a test that fills twice clears the model in between. Row i gets
    // the letter 'a' + i and the volume 10 + i: fill(3) gives "a", "b", "c" with volumes 10, 11
    // and 12, so each record can be told from its neighbours and from a new record's volume of
    // 100.
    void fill(int count) {
        for (int i = 0; i < count; ++i) {
            auto record = std::make_unique<TStartRecord>();
            const QString name = QString(QLatin1Char('a' + i));
            record->SourcePath = QStringLiteral("/src/") + name;
            record->VolumePercent = 10 + i;
            model.appendRow({name, QStringLiteral("1 MB"), QStringLiteral("00:00:10"),
                             name + QStringLiteral(".mp4"), JobStatus::Ready},
                            std::move(record));
        }
    }
    // Joins the source names from top to bottom, so that one string compare covers the whole list:
    // five filled rows read "abcde". On the way it checks that each record still sits beside its
    // own cells.
    QString order() const {
        QString names;
        for (int row = 0; row < model.rowCount(); ++row) {
            names += model.cell(row, JobListModel::SourceColumn);
            // A move or removal that shifted the cells but not the records would leave "/src/b"
            // beside "a". The names alone would still look right, so the pair is compared here.
            // EXPECT does not stop the loop, and the full order is still returned.
            EXPECT_EQ(model.record(row).SourcePath,
                      QStringLiteral("/src/") + model.cell(row, JobListModel::SourceColumn));
        }
        return names;
    }
    std::vector<int> selected() const { return selectedRows(model, selection); }

    // Declared before the selection, which takes its address: members are destroyed in reverse
    // order, so the selection goes while its model still exists.
    JobListModel model;
    QItemSelectionModel selection{&model};
};

} // namespace

TEST_F(JobCommands, MovesTheFirstSelectedRowWithItsRecord) {
    struct Case {
        // Rows selected before the move.
        std::vector<int> select;
        MoveDirection direction;
        // The names expected from top to bottom after the move.
        const char* order;
        // Rows expected to be selected afterwards. The selection follows the job, so a moved row
        // appears here under its new number.
        std::vector<int> selectedAfter;
    };
    // For {1, 3} down, "b" changes places with "c" and takes its selection from 1 to 2, while "d"
    // stays selected at 3, which gives "acbde" and {2, 3}. At either end of the list both order
    // and selection stay as they were.
    const Case cases[] = {
        {{1}, MoveDirection::Up, "bacde", {0}},         {{1}, MoveDirection::Down, "acbde", {2}},
        {{0}, MoveDirection::Up, "abcde", {0}},         // first row up: nothing
        {{4}, MoveDirection::Down, "abcde", {4}},       // last row down: nothing
        {{}, MoveDirection::Down, "abcde", {}},         // no selection: nothing
        {{1, 3}, MoveDirection::Down, "acbde", {2, 3}}, // only the first moves
        {{2, 4}, MoveDirection::Up, "acbde", {1, 4}},
    };
    for (const Case& c : cases) {
        model.clear();
        fill(5);
        // selectRow adds to the selection instead of replacing it, so each case has to begin with
        // nothing selected.
        selection.clearSelection();
        for (int row : c.select) {
            selectRow(selection, row);
        }
        moveSelectedRow(model, selection, c.direction);
        EXPECT_EQ(order(), QString::fromLatin1(c.order));
        EXPECT_EQ(selected(), c.selectedAfter);
    }
}

TEST_F(JobCommands, MovedRowKeepsItsSettings) {
    fill(3);
    model.record(2).VolumePercent = 250;
    model.record(2).StartTime = QStringLiteral("00:00:05");
    selectRow(selection, 2);
    // The result is the row's new position, here 2 - 1 = 1, and the checks below look for the job
    // there.
    EXPECT_EQ(moveSelectedRow(model, selection, MoveDirection::Up), 1);
    EXPECT_EQ(model.record(1).VolumePercent, 250);
    EXPECT_EQ(model.record(1).StartTime, QStringLiteral("00:00:05"));
    // The visible cells have to arrive together with the settings: "c.mp4" belongs to the row that
    // began at 2.
    EXPECT_EQ(model.cell(1, JobListModel::DestinationColumn), QStringLiteral("c.mp4"));
}

TEST_F(JobCommands, RemovesEverySelectedRowAndNothingElse) {
    fill(5);
    selectRow(selection, 1);
    selectRow(selection, 3);
    // Taking out row 1 moves "d" from 3 to 2. A removal that went on with the old number 3 would
    // then hit "e" and leave "acd", so the expected "ace" also proves that the shift is allowed
    // for.
    removeSelectedRows(model, selection);
    EXPECT_EQ(order(), QStringLiteral("ace"));
    EXPECT_TRUE(selected().empty());

    removeSelectedRows(model, selection); // nothing selected: nothing removed
    EXPECT_EQ(order(), QStringLiteral("ace"));
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(JobCommands, TargetJobsRule) {
    // A target is a selected row, with one exception: the only row of a list needs no selection.
    // An empty result means there is nothing to work on.
    EXPECT_TRUE(targetJobs(model, selection).empty()); // empty list

    fill(1);
    EXPECT_EQ(targetJobs(model, selection), std::vector<int>{0}); // the only row is taken
    // The call also changes the selection here, so the user sees which job the command took.
    EXPECT_EQ(selected(), std::vector<int>{0});                   // ... and selected

    model.clear();
    fill(3);
    // With more than one row there is no obvious choice, so the call returns nothing.
    EXPECT_TRUE(targetJobs(model, selection).empty()); // several rows, none selected
    // Selected from the bottom up on purpose: the result must follow the list, {0, 2}, and not the
    // order of selecting.
    selectRow(selection, 2);
    selectRow(selection, 0);
    EXPECT_EQ(targetJobs(model, selection), (std::vector<int>{0, 2})); // list order
    EXPECT_EQ(firstSelectedRow(model, selection), 0);
}

TEST_F(JobCommands, SettledRowsAreTheConvertingOneAndFinishedOnesAndMoveWithTheirJob) {
    fill(4);
    model.setCell(1, JobListModel::StatusColumn, JobStatus::Done);
    model.setCell(3, JobListModel::StatusColumn, JobStatus::Failed);
    model.setConverting(2, true);
    // Row 1 is done and row 2 is converting, so both drop out. Row 3 failed and stays changeable,
    // just like row 0, which is still to be converted.
    EXPECT_EQ(model.changeableRows({0, 1, 2, 3}), (std::vector<int>{0, 3}));
    // The mark belongs to the job, not to the position.
    ASSERT_TRUE(model.moveRow(2, 0));
    // The list now reads c, a, b, d. The converting mark went with "c" from 2 to 0, and "a" and
    // "b" each moved down by one.
    EXPECT_TRUE(model.isConverting(0));
    EXPECT_FALSE(model.isConverting(2));
    model.setConverting(0, false);
    // With its mark gone, "c" at row 0 can be changed again. The finished "b" is now at row 2, so
    // that is the one number missing from the result.
    EXPECT_EQ(model.changeableRows({0, 1, 2, 3}), (std::vector<int>{0, 1, 3}));
}

// An edit of a finished job converts it again with the new settings; a new name alone does
// not; the job converting is never touched.
TEST_F(JobCommands, AnEditReopensAFinishedJobOnlyForNewSettings) {
    // Each case puts the list's single row into a state, applies one edit to a copy of its record
    // and hands the copy to storeEdit. Only a finished job is reopened; a failed one takes the new
    // settings and keeps its failed status.
    const struct {
        // Shown by SCOPED_TRACE when a check fails, since all cases share the same lines.
        const char* what;
        QString status;
        // Set apart from the status text: the percentage alone is not what marks a job as
        // converting.
        bool converting;
        std::function<void(TStartRecord&)> edit;
        EditOutcome outcome;
        QString statusAfter;
        // Tells whether the record must hold the edited values afterwards or still the earlier
        // ones.
        bool stored;
    } cases[] = {
        {"a job to convert", JobStatus::Ready, false,
         [](TStartRecord& r) { r.VolumePercent = 250; }, EditOutcome::Stored, JobStatus::Ready,
         true},
        {"a failed job", JobStatus::Failed, false,
         [](TStartRecord& r) { r.CropTop = QStringLiteral("8"); }, EditOutcome::Stored,
         JobStatus::Failed, true},
        {"a finished job, new volume", JobStatus::Done, false,
         [](TStartRecord& r) { r.VolumePercent = 250; }, EditOutcome::Reopened, JobStatus::Ready,
         true},
        {"a finished job, new range", JobStatus::Done, false,
         [](TStartRecord& r) { r.StartTime = QStringLiteral("00:00:02"); }, EditOutcome::Reopened,
         JobStatus::Ready, true},
        {"a finished job, cover turned off", JobStatus::Done, false,
         [](TStartRecord& r) { r.Cover = false; }, EditOutcome::Reopened, JobStatus::Ready, true},
        {"a finished job, only a new name", JobStatus::Done, false,
         [](TStartRecord& r) { r.OutputPath = QStringLiteral("/out/a(new).mp4"); },
         EditOutcome::Unchanged, JobStatus::Done, false},
        {"the job converting", QStringLiteral("37%"), true,
         [](TStartRecord& r) { r.VolumePercent = 250; }, EditOutcome::Converting,
         QStringLiteral("37%"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model.clear();
        fill(1);
        model.setCell(0, JobListModel::StatusColumn, c.status);
        model.setConverting(0, c.converting);
        // Copied by value, because record() gives access to the record inside the model, and that
        // one may hold the new values once storeEdit has run.
        const TStartRecord before = model.record(0);
        TStartRecord edited = before;
        c.edit(edited);
        EXPECT_EQ(storeEdit(model, 0, edited), c.outcome);
        EXPECT_EQ(model.cell(0, JobListModel::StatusColumn), c.statusAfter);
        const TStartRecord& after = model.record(0);
        // Picks the expected record by the case. A new volume on a finished job must read 250
        // afterwards; the same edit on the converting job must still read the 10 that fill gave
        // it.
        EXPECT_EQ(after.VolumePercent, (c.stored ? edited : before).VolumePercent);
        EXPECT_EQ(after.StartTime, (c.stored ? edited : before).StartTime);
        // When only the name differs, the edit is dropped as a whole: the record keeps its earlier
        // path and the job stays done.
        EXPECT_EQ(after.OutputPath.text(), (c.stored ? edited : before).OutputPath.text());
    }
}

TEST_F(JobCommands, ConvertAgainMakesFinishedAndFailedRowsReady) {
    fill(5);
    model.setCell(0, JobListModel::StatusColumn, JobStatus::Done);
    model.setCell(1, JobListModel::StatusColumn, JobStatus::Failed);
    model.setCellNote(1, JobListModel::StatusColumn, QStringLiteral("why it failed"));
    model.setCell(2, JobListModel::StatusColumn, QStringLiteral("42%"));
    model.setConverting(2, true);
    // Finished as well, but left out of the call below, so it has to stay done.
    model.setCell(3, JobListModel::StatusColumn, JobStatus::Done);
    // The result counts the rows that were changed, 0 and 1. Row 2 is converting, row 4 is ready
    // already, and row 7 lies past the end of five rows and is passed over.
    EXPECT_EQ(convertAgain(model, {0, 1, 2, 4, 7}), 2);
    const QString expected[] = {JobStatus::Ready, JobStatus::Ready, QStringLiteral("42%"),
                                JobStatus::Done, JobStatus::Ready};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(model.cell(row, JobListModel::StatusColumn), expected[row]) << row;
    }
    // The note explained the failure, so it has to go together with the failed status.
    EXPECT_TRUE(model.cellNote(1, JobListModel::StatusColumn).isEmpty());
    EXPECT_FALSE(model.isSettled(0));
}

// What a row will do shows in the list: the trimmed length with its range, marks and hint
// lines for crop, zoom and volume, and the profile beside the output path.
TEST_F(JobCommands, TheListShowsWhatARowWillDo) {
    auto record = std::make_unique<TStartRecord>();
    record->SourcePath = QStringLiteral("/src/clip.flv");
    record->SourceDuration = QStringLiteral("00:03:25");
    // A start at zero and a length equal to the source's means the whole file, so the first checks
    // find neither a trim mark nor a range.
    record->StartTime = QStringLiteral("00:00:00");
    record->Duration = QStringLiteral("00:03:25");
    record->ProfileName = QStringLiteral("iPod MPEG-4 320x240 (*.mp4)");
    record->OutputPath = QStringLiteral("/out/clip.mp4");
    record->Width = 320; // a picture: no sound-only hint
    record->Height = 240;
    model.appendRow({QStringLiteral("clip.flv"), QStringLiteral("5 MB"), QStringLiteral("00:03:25"),
                     QStringLiteral("clip.mp4"), JobStatus::Ready},
                    std::move(record));
    // Asks through data(), as a view does. cell() returns the stored text instead, and the checks
    // below compare the two.
    const auto shown = [this](JobListModel::Column column) {
        return model.data(model.index(0, column), Qt::DisplayRole).toString();
    };
    const auto hint = [this](JobListModel::Column column) {
        return model.data(model.index(0, column), Qt::ToolTipRole).toString();
    };
    // A new job shows the stored cells as they are.
    EXPECT_EQ(shown(JobListModel::SourceColumn), QStringLiteral("clip.flv"));
    EXPECT_EQ(hint(JobListModel::SourceColumn), QStringLiteral("clip.flv"));
    EXPECT_EQ(shown(JobListModel::DurationColumn), QStringLiteral("00:03:25"));
    EXPECT_EQ(hint(JobListModel::DurationColumn), QStringLiteral("00:03:25"));
    EXPECT_EQ(hint(JobListModel::DestinationColumn),
              QStringLiteral("/out/clip.mp4\nProfile: iPod MPEG-4 320x240 (*.mp4)"));

    // Collects the row of each dataChanged signal. The record is edited through a plain reference,
    // which the model cannot notice, so recordChanged has to announce the change. Exactly one
    // entry, 0, is expected.
    QList<int> changedRows;
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& from, const QModelIndex&) { changedRows << from.row(); });
    TStartRecord& job = model.record(0);
    job.StartTime = QStringLiteral("00:00:10");
    job.Duration = QStringLiteral("00:00:30");
    job.CropTop = QStringLiteral("10");
    job.CropBottom = QStringLiteral("4");
    job.ZoomMode = 2;
    job.VolumePercent = 150;
    model.recordChanged(0);
    EXPECT_EQ(changedRows, QList<int>{0});

    EXPECT_EQ(shown(JobListModel::DurationColumn), QStringLiteral("00:00:30"));
    // The end is worked out as start plus length: 00:00:10 + 00:00:30 = 00:00:40.
    EXPECT_EQ(hint(JobListModel::DurationColumn),
              QStringLiteral("00:00:30 of 00:03:25, from 00:00:10 to 00:00:40"));
    // The stored cell keeps the source's length.
    EXPECT_EQ(model.cell(0, JobListModel::DurationColumn), QStringLiteral("00:03:25"));
    EXPECT_EQ(shown(JobListModel::SourceColumn), QStringLiteral("clip.flv \u2702 \u266A150%"));
    // Left and right were never set, and the hint writes such empty crop texts as 0. Zoom mode 2
    // is shown as 16:9, while the starting mode 1 added no line.
    EXPECT_EQ(hint(JobListModel::SourceColumn),
              QStringLiteral("clip.flv\nTrim: 00:00:10 to 00:00:40 (00:00:30 of 00:03:25)\n"
                             "Crop: top 10, left 0, right 0, bottom 4\nZoom: 16:9\nVolume: 150%"));
    EXPECT_EQ(model.cell(0, JobListModel::SourceColumn), QStringLiteral("clip.flv"));
    // The cover, when it is not one of the file's own pictures.
    job.CoverPicture = QStringLiteral("/shots/clip.flv-12.bmp");
    // Only the file name of the picture is shown, on the last line. No recordChanged is needed
    // here, since data() reads the record anew at each call.
    EXPECT_TRUE(
        hint(JobListModel::SourceColumn).endsWith(QStringLiteral("\nCover: clip.flv-12.bmp")));
    job.Cover = false;
    // The picture's path is still set, but a cover that is turned off comes first.
    EXPECT_TRUE(hint(JobListModel::SourceColumn).endsWith(QStringLiteral("\nCover: none")));

    // A length the probe could not tell is shown as it is.
    job.SourceDuration = QStringLiteral("--:--:--");
    // The record's own length is still 00:00:30. Without a readable source length there is nothing
    // to measure a trim against, so the stored cell is shown.
    EXPECT_EQ(shown(JobListModel::DurationColumn), QStringLiteral("00:03:25"));
}
