#include "jobs/job_list_view.h"

#include "jobs/job_list_model.h"
#include "jobs/source_name.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

constexpr int DurationWidth = 80;
constexpr int DestinationWidth = 120;
constexpr int StatusWidth = 60;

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
    header->setSectionResizeMode(JobListModel::SourceColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(JobListModel::FileSizeColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(JobListModel::DurationColumn, QHeaderView::Interactive);
    header->setSectionResizeMode(JobListModel::DestinationColumn, QHeaderView::Interactive);
    header->setSectionResizeMode(JobListModel::StatusColumn, QHeaderView::Interactive);
    header->resizeSection(JobListModel::DurationColumn, DurationWidth);
    header->resizeSection(JobListModel::DestinationColumn, DestinationWidth);
    header->resizeSection(JobListModel::StatusColumn, StatusWidth);
}

int JobListView::rowAt(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    return index.isValid() ? index.row() : -1;
}

void JobListView::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    emit mouseDown(event->button(), event->position().toPoint());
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
