#include "jobs/job_list_view.h"

#include "jobs/source_name.h"
#include "records/job_commands.h"
#include "records/job_list_model.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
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

    convertAgainAction_ = new QAction(QStringLiteral("Convert again"), this);
    convertAgainAction_->setObjectName(QStringLiteral("convertAgainAction"));
    convertAgainAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    convertAgainAction_->setShortcutContext(Qt::WindowShortcut);
    convertAgainAction_->setToolTip(
        QStringLiteral("Converts the selected finished or failed files once more at the next "
                       "Start, beside the files already written"));
    connect(convertAgainAction_, &QAction::triggered, this, &JobListView::convertAgain);
    addAction(convertAgainAction_);
}

void JobListView::convertAgain() {
    auto* jobs = qobject_cast<JobListModel*>(model());
    if (jobs == nullptr || selectionModel() == nullptr) {
        return;
    }
    ::convertAgain(*jobs, targetJobs(*jobs, *selectionModel()));
}

void JobListView::contextMenuEvent(QContextMenuEvent* event) {
    auto* jobs = qobject_cast<JobListModel*>(model());
    if (jobs == nullptr || selectionModel() == nullptr || jobs->rowCount() == 0) {
        return;
    }
    // Offered for rows that a run would not convert as they stand.
    bool any = false;
    for (const int row : selectedRows(*jobs, *selectionModel())) {
        any = any || (!jobs->isConverting(row) &&
                      jobs->cell(row, JobListModel::StatusColumn) != JobStatus::Ready);
    }
    // Shown without waiting for it, so the run and its ticks go on while it is open.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("listMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* again =
        menu->addAction(convertAgainAction_->text(), this, qOverload<>(&JobListView::convertAgain));
    again->setShortcut(convertAgainAction_->shortcut());
    again->setEnabled(any);
    menu->popup(event->globalPos());
}

void JobListView::followRow(int row) {
    if (model() == nullptr || row < 0 || row >= model()->rowCount()) {
        return;
    }
    // The name editor is placed over its cell once, and would be left behind by a scroll.
    for (const QLineEdit* editor : findChildren<QLineEdit*>()) {
        if (editor->isVisible()) {
            return;
        }
    }
    scrollTo(model()->index(row, 0), QAbstractItemView::EnsureVisible);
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
