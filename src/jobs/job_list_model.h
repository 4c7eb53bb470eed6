#pragma once

#include "jobs/start_record.h"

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
    // Moves one row to another position; the record moves with it.
    bool moveRow(int from, int to);
    // Deletes the rows at the given positions (any order) with their records.
    void removeRowsAt(std::vector<int> rows);
    void clear();

    QString cell(int row, Column column) const;
    // A Status cell that changes to anything but the failed mark drops the row's failure note.
    void setCell(int row, Column column, const QString& text);
    // Why the row's job failed, shown as its Status cell's tooltip.
    void setFailureNote(int row, const QString& note);
    QString failureNote(int row) const;
    TStartRecord& record(int row);
    const TStartRecord& record(int row) const;

private:
    struct Row {
        Cells cells;
        std::unique_ptr<TStartRecord> record;
        QString failureNote;
    };
    std::vector<Row> rows_;
};
