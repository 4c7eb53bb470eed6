/*
 * Holds the rows of the job list and turns them into what a Qt view asks for. Stored cells stay
 * plain; marks, trimmed lengths and hints are worked out from the row's record each time data() is
 * called, so they need no upkeep when a setting changes. Changes reach the view by two ways: a new
 * cell text is told at once, while a record handed out for writing is noted in touched_ and told
 * when the event loop turns. As touched_ holds positions, moving and removing rows first tell what
 * is noted. The converting flag and the text of the Status cell together decide whether a job may
 * still be changed.
 */
#include "records/job_list_model.h"

#include "records/conversion_error.h"
#include "records/sound_only.h"
#include "records/time_text.h"

#include <QStringList>

#include <algorithm>

namespace {

// The crop dialog's zoom choices, by the record's index.
const std::array<QString, 4> ZoomNames{QStringLiteral("Full Screen"),
                                       QStringLiteral("Keep Original"), QStringLiteral("16:9"),
                                       QStringLiteral("4:3")};
// Both values equal the defaults of TStartRecord, so a job nobody has edited gets neither a mark
// nor a hint line.
constexpr int KeepOriginal = 1;
constexpr int UnchangedVolume = 100;

// Short marks behind the source's name for what the list would otherwise hide.
const QString CropMark = QStringLiteral(" \u2702");   // scissors
const QString VolumeMark = QStringLiteral(" \u266A"); // a note, followed by the percentage

// All in whole seconds. The end is not kept: it is start + length.
struct Range {
    int start = 0;
    int length = 0;
    int sourceLength = 0;
};

// The part of the source a job converts, when it is less than the whole; nothing for the
// whole source or for texts that are no times (a length the probe could not tell).
std::optional<Range> trimmedRange(const TStartRecord& record) {
    try {
        // Duration is cut to its leading time, so text after it does not matter. A start of
        // "00:00:10", a duration of "00:00:20" and a source of "00:01:00" give {10, 20, 60}. Empty
        // texts read as 0, so a record with all three empty counts as untrimmed.
        const Range range{TimeTextToSeconds(record.StartTime),
                          TimeTextToSeconds(record.Duration.left(TimeTextLength(record.Duration))),
                          TimeTextToSeconds(record.SourceDuration)};
        // Both halves are needed: a job that starts at 0 but stops early is still trimmed.
        if (range.start == 0 && range.length == range.sourceLength) {
            return std::nullopt;
        }
        return range;
    } catch (const ConversionError&) {
        // One unreadable text of the three is enough to end here, as "--:--:--" does for the
        // source length. The callers then show the stored texts instead of failing while the view
        // paints.
        return std::nullopt;
    }
}

// An edge counts as uncropped when it is empty or "0"; one other edge is enough to make the job
// cropped.
bool isCropped(const TStartRecord& record) {
    for (const auto* edge :
         {&record.CropTop, &record.CropLeft, &record.CropRight, &record.CropBottom}) {
        if (!edge->text().isEmpty() && edge->text() != QStringLiteral("0")) {
            return true;
        }
    }
    return false;
}

// The crop line names all four sides as soon as one is cropped, so a side left empty has to read
// as 0.
QString edgeFigure(const FixedText<5>& edge) {
    return edge.text().isEmpty() ? QStringLiteral("0") : edge.text();
}

// The lines a row's name adds to its hint for each setting changed from what a new job has.
QStringList settingLines(const TStartRecord& record) {
    QStringList lines;
    if (const auto range = trimmedRange(record)) {
        // For a range of {10, 20, 60} this reads "Trim: 00:00:10 to 00:00:30 (00:00:20 of
        // 00:01:00)".
        lines << QStringLiteral("Trim: %1 to %2 (%3 of %4)")
                     .arg(SecondsToTimeText(range->start),
                          SecondsToTimeText(range->start + range->length),
                          SecondsToTimeText(range->length), SecondsToTimeText(range->sourceLength));
    }
    if (isCropped(record)) {
        lines << QStringLiteral("Crop: top %1, left %2, right %3, bottom %4")
                     .arg(edgeFigure(record.CropTop), edgeFigure(record.CropLeft),
                          edgeFigure(record.CropRight), edgeFigure(record.CropBottom));
    }
    // The bounds are checked before ZoomNames is indexed; a mode outside the four choices adds no
    // line.
    if (record.ZoomMode != KeepOriginal && record.ZoomMode >= 0 &&
        record.ZoomMode < static_cast<int>(ZoomNames.size())) {
        lines << QStringLiteral("Zoom: ") + ZoomNames[static_cast<size_t>(record.ZoomMode)];
    }
    if (record.VolumePercent != UnchangedVolume) {
        lines << QStringLiteral("Volume: %1%").arg(record.VolumePercent);
    }
    // A job without a cover says so even if a snapshot is still recorded, as Cover is tested
    // first.
    if (!record.Cover) {
        lines << QStringLiteral("Cover: none");
    } else if (!record.CoverPicture.isEmpty()) {
        // Shows the file name alone. Without a "/" lastIndexOf gives -1, so mid starts at 0 and
        // the whole text is shown.
        lines << QStringLiteral("Cover: ") +
                     record.CoverPicture.mid(record.CoverPicture.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return lines;
}

// Crop and zoom share one mark. A job at 150 percent volume gets the note followed by "150%"; one
// at 100 gets nothing.
QString nameWithMarks(const QString& name, const TStartRecord& record) {
    QString shown = name;
    if (isCropped(record) || record.ZoomMode != KeepOriginal) {
        shown += CropMark;
    }
    if (record.VolumePercent != UnchangedVolume) {
        shown += VolumeMark + QString::number(record.VolumePercent) + QLatin1Char('%');
    }
    return shown;
}

} // namespace

JobListModel::JobListModel(QObject* parent)
    : QAbstractTableModel(parent) {}

JobListModel::~JobListModel() = default;

int JobListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent has none; columnCount follows the same rule.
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
    if (role == Qt::DisplayRole) {
        return shownText(row, index.column());
    }
    // Read aloud, a failed job is a word rather than dashes, and no cell is read with the
    // blanks that place it.
    if (role == Qt::AccessibleTextRole) {
        // The comparison needs the text as stored, because JobStatus::Failed contains blanks that
        // simplified() would strip.
        const QString shown = shownText(row, index.column());
        return index.column() == StatusColumn && shown == JobStatus::Failed
                   ? QStringLiteral("failed")
                   : shown.simplified();
    }
    if (role == Qt::AccessibleDescriptionRole) {
        return toolTip(row, index.column());
    }
    if (role == Qt::ToolTipRole) {
        return toolTip(row, index.column());
    }
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal =
            index.column() == SourceColumn ? Qt::AlignLeft : Qt::AlignHCenter;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    return {};
}

// Adds to the text for showing only. cell() still returns the stored name and the full duration,
// so code that reads cells never meets the marks.
QString JobListModel::shownText(const Row& row, int column) const {
    const QString& cell = row.cells[static_cast<size_t>(column)];
    if (!row.record) {
        return cell;
    }
    if (column == SourceColumn) {
        return nameWithMarks(cell, *row.record);
    }
    // A trimmed job shows the length it converts; its hint tells the range.
    if (column == DurationColumn) {
        if (const auto range = trimmedRange(*row.record)) {
            return SecondsToTimeText(range->length);
        }
    }
    return cell;
}

QString JobListModel::toolTip(const Row& row, int column) const {
    const auto at = static_cast<size_t>(column);
    // A note wins over all that the record could tell; an empty note falls through to the usual
    // hint.
    if (row.notes && !(*row.notes)[at].isEmpty()) {
        return (*row.notes)[at];
    }
    if (!row.record) {
        return row.cells[at];
    }
    const TStartRecord& record = *row.record;
    switch (column) {
    case SourceColumn:
        return (QStringList{row.cells[at]} + settingLines(record)).join(QLatin1Char('\n'));
    case DurationColumn: {
        QStringList lines{isSoundOnly(record) ? soundOnlyToolTip() : row.cells[at]};
        if (const auto range = trimmedRange(record)) {
            // Replaces the line set above rather than adding to it, so the sound-only hint has to
            // be appended again below.
            lines = QStringList{QStringLiteral("%1 of %2, from %3 to %4")
                                    .arg(SecondsToTimeText(range->length),
                                         SecondsToTimeText(range->sourceLength),
                                         SecondsToTimeText(range->start),
                                         SecondsToTimeText(range->start + range->length))};
            if (isSoundOnly(record)) {
                lines << soundOnlyToolTip();
            }
        }
        return lines.join(QLatin1Char('\n'));
    }
    case DestinationColumn: {
        // The whole output path, so the folder each file goes to can be seen, and what it is
        // converted with.
        QStringList lines;
        lines << (record.OutputPath.isEmpty() ? row.cells[at] : record.OutputPath.text());
        if (!record.ProfileName.isEmpty()) {
            lines << QStringLiteral("Profile: ") + record.ProfileName.text();
        }
        return lines.join(QLatin1Char('\n'));
    }
    default:
        return row.cells[at];
    }
}

void JobListModel::recordChanged(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    // The whole row is told, since one record feeds the Source, Duration and Destination cells.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1),
                     {Qt::DisplayRole, Qt::ToolTipRole});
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
    rows_.push_back(Row{cells, std::move(record), nullptr, false});
    endInsertRows();
    return row;
}

void JobListModel::appendRows(std::vector<NewRow> rows) {
    // An empty insertion has no last row: the range below would end before it begins, which
    // beginInsertRows does not accept.
    if (rows.empty()) {
        return;
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.reserve(rows_.size() + rows.size());
    for (NewRow& row : rows) {
        rows_.push_back(Row{std::move(row.cells), std::move(row.record), nullptr, false});
    }
    endInsertRows();
}

bool JobListModel::moveRow(int from, int to) {
    const int count = rowCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
        return false;
    }
    // Must run before the rows shift: touched_ holds positions, which would name other rows
    // afterwards.
    tellTouched();
    // Qt counts the destination as the position before which the row lands.
    const int destination = to > from ? to + 1 : to;
    if (!beginMoveRows({}, from, from, {}, destination)) {
        return false;
    }
    // Rotating shifts the rows between by one and carries the whole Row, notes and flags included.
    // With A B C D, moving 1 to 3 gives A C D B, and moving 3 to 1 gives A D B C.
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
    const int count = rowCount();
    // Positions outside the list and duplicates are dropped, and the rest sorted, because the loop
    // below looks for runs of consecutive numbers. With six rows, {5, 2, 3, 3, 9} becomes {2, 3,
    // 5}: row 5 goes first, then 2 and 3 in one removal.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [count](int row) { return row < 0 || row >= count; }),
               rows.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    tellTouched();
    // From the bottom up, so the positions still to delete stay valid; neighbours go together.
    auto end = rows.end();
    while (end != rows.begin()) {
        auto begin = end - 1;
        while (begin != rows.begin() && *(begin - 1) == *begin - 1) {
            --begin;
        }
        const int first = *begin;
        const int last = *(end - 1);
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        end = begin;
    }
}

void JobListModel::clear() {
    // Changes not told yet are dropped, as the reset makes the view read everything anew. A
    // tellTouched() already queued then finds nothing to tell.
    touched_.clear();
    beginResetModel();
    rows_.clear();
    endResetModel();
}

QString JobListModel::cell(int row, Column column) const {
    return rows_.at(static_cast<size_t>(row)).cells[column];
}

void JobListModel::setCell(int row, Column column, const QString& text) {
    auto& cell = rows_.at(static_cast<size_t>(row)).cells[column];
    // The same text again is no change: nothing is told and the cell's note stays. A new text
    // drops the note, so a writer of both sets the text first and the note after it.
    if (cell == text) {
        return;
    }
    cell = text;
    if (auto& notes = rows_.at(static_cast<size_t>(row)).notes) {
        (*notes)[column].clear();
    }
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::ToolTipRole});
}

QString JobListModel::cellNote(int row, Column column) const {
    const auto& notes = rows_.at(static_cast<size_t>(row)).notes;
    return notes ? (*notes)[column] : QString();
}

void JobListModel::setCellNote(int row, Column column, const QString& note) {
    auto& notes = rows_.at(static_cast<size_t>(row)).notes;
    // Clearing a note on a row that has none must not allocate the array of notes.
    if (!notes && note.isEmpty()) {
        return;
    }
    if (!notes) {
        notes = std::make_unique<Cells>();
    }
    auto& current = (*notes)[column];
    if (current == note) {
        return;
    }
    current = note;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::ToolTipRole});
}

// Sets the flag without telling the view, as no shown text depends on it. A position outside the
// list is ignored, unlike in cell() and record(), where at() throws.
void JobListModel::setConverting(int row, bool converting) {
    if (row >= 0 && row < rowCount()) {
        rows_[static_cast<size_t>(row)].converting = converting;
    }
}

bool JobListModel::isConverting(int row) const {
    return row >= 0 && row < rowCount() && rows_[static_cast<size_t>(row)].converting;
}

// Finished is read from the Status text itself, so writing "ready" over "100%" makes the row
// changeable again. A failed row is not settled.
bool JobListModel::isSettled(int row) const {
    return isConverting(row) ||
           (row >= 0 && row < rowCount() &&
            rows_[static_cast<size_t>(row)].cells[StatusColumn] == JobStatus::Done);
}

// Positions outside the list count as not settled and are passed on, so the caller must bring
// valid ones.
std::vector<int> JobListModel::changeableRows(std::vector<int> rows) const {
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int row) { return isSettled(row); }),
               rows.end());
    return rows;
}

// The row must own a record, as it is dereferenced unchecked. Each row is noted once and one
// queued call serves them all, so a writer setting ten fields causes one update. The call runs
// after the current code returns to the event loop, by when the writes are normally complete.
TStartRecord& JobListModel::record(int row) {
    Row& target = rows_.at(static_cast<size_t>(row));
    if (!target.touched) {
        target.touched = true;
        touched_.push_back(row);
        if (!tellPending_) {
            tellPending_ = true;
            QMetaObject::invokeMethod(this, &JobListModel::tellTouched, Qt::QueuedConnection);
        }
    }
    return *target.record;
}

void JobListModel::tellTouched() {
    tellPending_ = false;
    // The list is taken over and each flag cleared before its row is told, so a listener that
    // reaches for a record again is noted afresh and queues a new call instead of altering the
    // list being walked.
    const std::vector<int> rows = std::move(touched_);
    touched_.clear();
    for (const int row : rows) {
        // A listener may have removed rows meanwhile, so the position is checked again.
        if (row < rowCount() && rows_[static_cast<size_t>(row)].touched) {
            rows_[static_cast<size_t>(row)].touched = false;
            recordChanged(row);
        }
    }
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
