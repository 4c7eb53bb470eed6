#include "records/job_list_model.h"

#include "records/sound_only.h"

#include <algorithm>

JobListModel::JobListModel(QObject* parent)
    : QAbstractTableModel(parent) {}

JobListModel::~JobListModel() = default;

int JobListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int JobListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) {
        return {};
    }
    const Row& row = rows_[static_cast<size_t>(index.row())];
    const auto column = static_cast<size_t>(index.column());
    if (role == Qt::DisplayRole) {
        return row.cells[column];
    }
    // Read aloud, a failed job is a word rather than dashes, and no cell is read with the
    // blanks that place it.
    if (role == Qt::AccessibleTextRole) {
        return index.column() == StatusColumn && row.cells[column] == JobStatus::Failed
                   ? QStringLiteral("failed")
                   : row.cells[column].simplified();
    }
    if (role == Qt::AccessibleDescriptionRole) {
        return row.notes[column];
    }
    if (role == Qt::ToolTipRole && !row.notes[column].isEmpty()) {
        return row.notes[column];
    }
    if (role == Qt::ToolTipRole && index.column() == DurationColumn && row.record &&
        isSoundOnly(*row.record)) {
        return soundOnlyToolTip();
    }
    // The whole output path, so the folder each file goes to can be seen.
    if (role == Qt::ToolTipRole && index.column() == DestinationColumn &&
        !row.record->OutputPath.isEmpty()) {
        return row.record->OutputPath.text();
    }
    if (role == Qt::ToolTipRole) {
        return row.cells[column];
    }
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal =
            index.column() == SourceColumn ? Qt::AlignLeft : Qt::AlignHCenter;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    return {};
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        static const std::array<QString, ColumnCount> captions{
            QStringLiteral("Source"), QStringLiteral("File Size"), QStringLiteral("Duration"),
            QStringLiteral("Destination"), QStringLiteral("Status")};
        return captions[static_cast<size_t>(section)];
    }
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal = section == SourceColumn ? Qt::AlignLeft : Qt::AlignHCenter;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    return {};
}

int JobListModel::appendRow(const Cells& cells, std::unique_ptr<TStartRecord> record) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    rows_.push_back(Row{cells, std::move(record), {}, false});
    endInsertRows();
    return row;
}

bool JobListModel::moveRow(int from, int to) {
    const int count = rowCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
        return false;
    }
    // Qt counts the destination as the position before which the row lands.
    const int destination = to > from ? to + 1 : to;
    if (!beginMoveRows({}, from, from, {}, destination)) {
        return false;
    }
    auto first = rows_.begin();
    if (from < to) {
        std::rotate(first + from, first + from + 1, first + to + 1);
    } else {
        std::rotate(first + to, first + from, first + from + 1);
    }
    endMoveRows();
    return true;
}

void JobListModel::removeRowsAt(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom up, so the positions still to delete stay valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int row = *it;
        if (row < 0 || row >= rowCount()) {
            continue;
        }
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }
}

void JobListModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

QString JobListModel::cell(int row, Column column) const {
    return rows_.at(static_cast<size_t>(row)).cells[column];
}

void JobListModel::setCell(int row, Column column, const QString& text) {
    auto& cell = rows_.at(static_cast<size_t>(row)).cells[column];
    if (cell == text) {
        return;
    }
    cell = text;
    rows_.at(static_cast<size_t>(row)).notes[column].clear();
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::ToolTipRole});
}

QString JobListModel::cellNote(int row, Column column) const {
    return rows_.at(static_cast<size_t>(row)).notes[column];
}

void JobListModel::setCellNote(int row, Column column, const QString& note) {
    auto& current = rows_.at(static_cast<size_t>(row)).notes[column];
    if (current == note) {
        return;
    }
    current = note;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::ToolTipRole});
}

void JobListModel::setConverting(int row, bool converting) {
    if (row >= 0 && row < rowCount()) {
        rows_[static_cast<size_t>(row)].converting = converting;
    }
}

bool JobListModel::isConverting(int row) const {
    return row >= 0 && row < rowCount() && rows_[static_cast<size_t>(row)].converting;
}

bool JobListModel::isSettled(int row) const {
    return isConverting(row) ||
           (row >= 0 && row < rowCount() &&
            rows_[static_cast<size_t>(row)].cells[StatusColumn] == JobStatus::Done);
}

std::vector<int> JobListModel::changeableRows(std::vector<int> rows) const {
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int row) { return isSettled(row); }),
               rows.end());
    return rows;
}

TStartRecord& JobListModel::record(int row) {
    return *rows_.at(static_cast<size_t>(row)).record;
}

const TStartRecord& JobListModel::record(int row) const {
    return *rows_.at(static_cast<size_t>(row)).record;
}

void JobListModel::setWaitsForRoom(int row, bool waits) {
    if (row >= 0 && row < rowCount()) {
        rows_[static_cast<size_t>(row)].waitsForRoom = waits;
    }
}

bool JobListModel::waitsForRoom(int row) const {
    return row >= 0 && row < rowCount() && rows_[static_cast<size_t>(row)].waitsForRoom;
}
