#include "records/job_commands.h"
#include "records/job_list_model.h"

#include <QItemSelectionModel>

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

// A list of rows named "a", "b", ...; each record remembers its row's name.
class JobCommands : public ::testing::Test {
protected:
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
    QString order() const {
        QString names;
        for (int row = 0; row < model.rowCount(); ++row) {
            names += model.cell(row, JobListModel::SourceColumn);
            EXPECT_EQ(model.record(row).SourcePath,
                      QStringLiteral("/src/") + model.cell(row, JobListModel::SourceColumn));
        }
        return names;
    }
    std::vector<int> selected() const { return selectedRows(model, selection); }

    JobListModel model;
    QItemSelectionModel selection{&model};
};

} // namespace

TEST_F(JobCommands, MovesTheFirstSelectedRowWithItsRecord) {
    struct Case {
        std::vector<int> select;
        MoveDirection direction;
        const char* order;
        std::vector<int> selectedAfter;
    };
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
    EXPECT_EQ(moveSelectedRow(model, selection, MoveDirection::Up), 1);
    EXPECT_EQ(model.record(1).VolumePercent, 250);
    EXPECT_EQ(model.record(1).StartTime, QStringLiteral("00:00:05"));
    EXPECT_EQ(model.cell(1, JobListModel::DestinationColumn), QStringLiteral("c.mp4"));
}

TEST_F(JobCommands, RemovesEverySelectedRowAndNothingElse) {
    fill(5);
    selectRow(selection, 1);
    selectRow(selection, 3);
    removeSelectedRows(model, selection);
    EXPECT_EQ(order(), QStringLiteral("ace"));
    EXPECT_TRUE(selected().empty());

    removeSelectedRows(model, selection); // nothing selected: nothing removed
    EXPECT_EQ(order(), QStringLiteral("ace"));
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(JobCommands, TargetJobsRule) {
    EXPECT_TRUE(targetJobs(model, selection).empty()); // empty list

    fill(1);
    EXPECT_EQ(targetJobs(model, selection), std::vector<int>{0}); // the only row is taken
    EXPECT_EQ(selected(), std::vector<int>{0});                   // ... and selected

    model.clear();
    fill(3);
    EXPECT_TRUE(targetJobs(model, selection).empty()); // several rows, none selected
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
    EXPECT_EQ(model.changeableRows({0, 1, 2, 3}), (std::vector<int>{0, 3}));
    // The mark belongs to the job, not to the position.
    ASSERT_TRUE(model.moveRow(2, 0));
    EXPECT_TRUE(model.isConverting(0));
    EXPECT_FALSE(model.isConverting(2));
    model.setConverting(0, false);
    EXPECT_EQ(model.changeableRows({0, 1, 2, 3}), (std::vector<int>{0, 1, 3}));
}
