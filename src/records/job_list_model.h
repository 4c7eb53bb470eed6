#pragma once

#include "records/start_record.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// Status words of a row.
namespace JobStatus {
inline const QString Ready = QStringLiteral("ready");
inline const QString Started = QStringLiteral("0%");
inline const QString Done = QStringLiteral("100%");
inline const QString Failed = QStringLiteral(" -  -  -  ");
} // namespace JobStatus

// The job list: one row per source file, each owning its job record.
class JobListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { SourceColumn, FileSizeColumn, DurationColumn, DestinationColumn, StatusColumn };
    static constexpr int ColumnCount = 5;
    using Cells = std::array<QString, ColumnCount>;

    explicit JobListModel(QObject* parent = nullptr);
    ~JobListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Appends a row that takes ownership of its record; returns the new row's position.
    int appendRow(const Cells& cells, std::unique_ptr<TStartRecord> record);
    struct NewRow {
        Cells cells;
        std::unique_ptr<TStartRecord> record;
    };
    // Appends rows in their order, told as one insertion (a restored list of thousands).
    void appendRows(std::vector<NewRow> rows);
    // Moves one row to another position; the record moves with it.
    bool moveRow(int from, int to);
    // Deletes the rows at the given positions (any order) with their records.
    void removeRowsAt(std::vector<int> rows);
    void clear();

    QString cell(int row, Column column) const;
    void setCell(int row, Column column, const QString& text);
    // A cell's hint, shown instead of its text where the text cannot say enough (why a job
    // failed); empty for none. A new text in the cell drops its hint.
    QString cellNote(int row, Column column) const;
    void setCellNote(int row, Column column, const QString& note);

    // A job whose output is written or being written is settled: the row converting now
    // (marked by the run) and finished rows. Settled rows keep their settings, output path
    // and Destination cell, so the cell keeps naming the file that was written; every writer
    // of job settings asks here.
    void setConverting(int row, bool converting);
    bool isConverting(int row) const;
    bool isSettled(int row) const;
    // `rows` without the settled ones, in the same order.
    std::vector<int> changeableRows(std::vector<int> rows) const;
    // A job that was not converted for want of room in its folder: a new destination chosen
    // afterwards reaches it, selected or not, since the user chose it to make room.
    void setWaitsForRoom(int row, bool waits);
    bool waitsForRoom(int row) const;
    // A record reached for writing counts as changed: once the event loop turns, the row is
    // told as changed (so it is shown and kept on disk as it is then), without its writer
    // having to say so. Readers use the const form.
    TStartRecord& record(int row);
    const TStartRecord& record(int row) const;
    // A writer of a record may tell at once that it is done, so the row shows it now.
    void recordChanged(int row);

private:
    struct Row {
        Cells cells;
        std::unique_ptr<TStartRecord> record;
        std::unique_ptr<Cells> notes; // made for the few rows that have one
        bool converting = false;
        bool waitsForRoom = false;
        bool touched = false; // its record was reached for writing and not told yet
    };
    // Tells the rows whose records were reached for writing; runs before the rows move.
    void tellTouched();
    // What a cell shows and its hint: the stored texts, with what the record adds.
    QString shownText(const Row& row, int column) const;
    QString toolTip(const Row& row, int column) const;

    std::vector<Row> rows_;
    std::vector<int> touched_;
    bool tellPending_ = false;
};
