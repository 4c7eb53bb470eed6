#include "jobs/job_list_view.h"

#include "jobs/source_name.h"
#include "records/job_list_model.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QUrl>

namespace {

constexpr int DurationWidth = 80;
constexpr int DestinationWidth = 120;
constexpr int StatusWidth = 60;
// The least a cut "Source" keeps, so a name is never reduced to its first letters.
constexpr int MinimumSourceWidth = 60;

} // namespace

JobListView::JobListView(QWidget* parent)
    : QTableView(parent) {
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

void JobListView::setJobModel(JobListModel* model) {
    setModel(model);
    QHeaderView* header = horizontalHeader();
    header->setStretchLastSection(false);
    for (int column = 0; column < JobListModel::ColumnCount; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    }
    header->resizeSection(JobListModel::DurationColumn, DurationWidth);
    header->resizeSection(JobListModel::DestinationColumn, DestinationWidth);
    header->resizeSection(JobListModel::StatusColumn, StatusWidth);
    const auto fit = [this] { fitColumns(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, fit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, fit);
    connect(model, &QAbstractItemModel::modelReset, this, fit);
    connect(model, &QAbstractItemModel::dataChanged, this, fit);
    fitColumns();
}

void JobListView::fitColumns() {
    QHeaderView* header = horizontalHeader();
    if (model() == nullptr) {
        return;
    }
    const auto contentWidth = [this, header](int column) {
        return qMax(sizeHintForColumn(column), header->sectionSizeHint(column));
    };
    const int fileSize = contentWidth(JobListModel::FileSizeColumn);
    header->resizeSection(JobListModel::FileSizeColumn, fileSize);
    const int others = fileSize + header->sectionSize(JobListModel::DurationColumn) +
                       header->sectionSize(JobListModel::DestinationColumn) +
                       header->sectionSize(JobListModel::StatusColumn);
    // The vertical scroll bar takes its room once the rows outgrow the list.
    int room = viewport()->width();
    const bool scrolling = verticalHeader()->length() > viewport()->height();
    if (scrolling && !verticalScrollBar()->isVisible()) {
        room -= verticalScrollBar()->sizeHint().width();
    }
    const int source = qMin(contentWidth(JobListModel::SourceColumn), room - others);
    header->resizeSection(JobListModel::SourceColumn, qMax(source, MinimumSourceWidth));
}

void JobListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitColumns();
}

int JobListView::rowAt(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    return index.isValid() ? index.row() : -1;
}

void JobListView::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    emit mouseDown(event->button(), event->position().toPoint());
}

void JobListView::keyPressEvent(QKeyEvent* event) {
    const int before = currentIndex().row();
    QTableView::keyPressEvent(event);
    const int now = currentIndex().row();
    if (now >= 0 && now != before) {
        emit keyMoved(now);
    }
}

QModelIndex JobListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action == MoveHome || action == MoveEnd) {
        modifiers |= Qt::ControlModifier;
    }
    return QTableView::moveCursor(action, modifiers);
}

void JobListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedLocalFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void JobListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedLocalFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void JobListView::dropEvent(QDropEvent* event) {
    const QStringList paths = droppedLocalFiles(event->mimeData(), aliasFolder_);
    if (paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}

QStringList droppedLocalFiles(const QMimeData* mime, const QString& aliasFolder) {
    QStringList paths;
    if (mime == nullptr || !mime->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            paths << usableLocalPath(localPathBytes(url), aliasFolder);
        }
    }
    return paths;
}
