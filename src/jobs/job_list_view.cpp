/*
 * Shows the jobs as a table whose columns follow their content, and turns presses, row changes by
 * key and file drops into signals. Two columns, source and file size, have a stored width for each
 * row. The model's signals keep these widths in step with the rows, and fitColumns turns the
 * widest of them into section sizes. A lost maximum is first marked stale and looked up later from
 * a zero timer. setJobModel makes the connections all this rests on.
 */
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
#include <QTimer>
#include <QUrl>

#include <algorithm>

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
    // The shortcut works while the focus is elsewhere in the same window; addAction below ties the
    // action to this widget, which the shortcut needs to be active.
    convertAgainAction_->setShortcutContext(Qt::WindowShortcut);
    convertAgainAction_->setToolTip(
        QStringLiteral("Converts the selected finished or failed files once more at the next "
                       "Start, beside the files already written"));
    connect(convertAgainAction_, &QAction::triggered, this, &JobListView::convertAgain);
    addAction(convertAgainAction_);
}

// Does nothing without a JobListModel or a selection model. The leading :: below picks the free
// function; without it the name would resolve to this method, which takes no arguments.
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
    // One row that is neither converting nor ready is enough to enable the entry, even in a mixed
    // selection.
    for (const int row : selectedRows(*jobs, *selectionModel())) {
        any = any || (!jobs->isConverting(row) &&
                      jobs->cell(row, JobListModel::StatusColumn) != JobStatus::Ready);
    }
    // Shown without waiting for it, so the run and its ticks go on while it is open.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("listMenu"));
    // popup() returns at once, so the menu cannot live on the stack: it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu gets an action of its own, so disabling it for these rows leaves
    // convertAgainAction_ and its shortcut enabled.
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

// setModel comes first: the header has no sections to size before it, and the table's own slots,
// connected there, then run ahead of the ones below. Each call adds connections, so a second call
// with the same model would record every inserted row twice.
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
    // The order is fixed: fitColumns reads entry 0 as the source column and entry 1 as the file
    // size column.
    fitted_[0].column = JobListModel::SourceColumn;
    fitted_[1].column = JobListModel::FileSizeColumn;
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                measureRows(first, last);
                fitColumns();
            });
    // The widths are dropped while the rows are still there, but fitting waits for rowsRemoved,
    // when the row count and the header have changed too.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { forgetRows(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, &JobListView::fitColumns);
    // No fit follows a move: the same widths are kept in another order, so the widest stays the
    // same.
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                moveRows(first, last, destination);
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                cellsChanged(topLeft, bottomRight);
                fitColumns();
            });
    const auto remeasure = [this] {
        measureAll();
        fitColumns();
    };
    connect(model, &QAbstractItemModel::modelReset, this, remeasure);
    connect(model, &QAbstractItemModel::layoutChanged, this, remeasure);
    measureAll();
    fitColumns();
}

// Gives the width a cell needs in pixels. If the first cell asked has a size hint of 46 for a text
// 40 wide, the padding is 6, and a text 100 wide then needs 106, or 107 with the grid line.
int JobListView::cellWidth(int row, int column) {
    const QModelIndex index = model()->index(row, column);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics = fontMetrics();
    // The delegate's margins are the same for every cell: asked once, the rest is the text.
    if (cellPadding_ < 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        cellPadding_ = qMax(0, itemDelegateForIndex(index)->sizeHint(option, index).width() -
                                   metrics.horizontalAdvance(text));
    }
    return metrics.horizontalAdvance(text) + cellPadding_ + (showGrid() ? 1 : 0);
}

// Measures rows first to last, both included, and inserts their widths at first, so later entries
// shift as the model's rows did. Inserting rows 2 and 3 makes the old entry 2 entry 4. The widths
// must not cover these rows yet, and the widest can only grow here.
void JobListView::measureRows(int first, int last) {
    for (FittedColumn& fitted : fitted_) {
        std::vector<int> widths;
        widths.reserve(static_cast<size_t>(last - first + 1));
        for (int row = first; row <= last; ++row) {
            widths.push_back(cellWidth(row, fitted.column));
            fitted.widest = qMax(fitted.widest, widths.back());
        }
        fitted.widths.insert(fitted.widths.begin() + first, widths.begin(), widths.end());
    }
}

// The widest is not searched for here, only marked stale if a removed cell had that width. This
// may be needless: with widths 50, 90, 90, removing row 1 marks the column, and findWidest then
// comes to 90 again.
void JobListView::forgetRows(int first, int last) {
    for (FittedColumn& fitted : fitted_) {
        const auto begin = fitted.widths.begin() + first;
        const auto end = fitted.widths.begin() + last + 1;
        if (std::find(begin, end, fitted.widest) != end) {
            fitted.stale = true;
        }
        fitted.widths.erase(begin, end);
    }
}

// As in Qt's rowsMoved, destination is the row the block is put in front of, counted before the
// move. Moving rows 1 to 2 of A B C D E to 5 rotates to A D E B C; moving rows 3 to 4 to 1 gives A
// D E B C as well. A destination inside the block changes nothing.
void JobListView::moveRows(int first, int last, int destination) {
    for (FittedColumn& fitted : fitted_) {
        const auto at = [&fitted](int row) { return fitted.widths.begin() + row; };
        if (destination > last) {
            std::rotate(at(first), at(last + 1), at(destination));
        } else if (destination < first) {
            std::rotate(at(destination), at(first), at(last + 1));
        }
    }
}

void JobListView::cellsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    for (FittedColumn& fitted : fitted_) {
        if (fitted.column < topLeft.column() || fitted.column > bottomRight.column()) {
            continue;
        }
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            int& width = fitted.widths.at(static_cast<size_t>(row));
            // Kept before the reference is overwritten, to tell whether this cell was the widest.
            // With a widest of 90, a cell going from 90 to 95 raises it at once, while one going
            // from 90 to 70 marks it stale.
            const int before = width;
            width = cellWidth(row, fitted.column);
            if (width >= fitted.widest) {
                fitted.widest = width;
            } else if (before == fitted.widest) {
                fitted.stale = true;
            }
        }
    }
}

// Starts from empty lists because measureRows inserts and does not overwrite; without the clear
// each row would be stored twice.
void JobListView::measureAll() {
    for (FittedColumn& fitted : fitted_) {
        fitted.widths.clear();
        fitted.widest = 0;
        fitted.stale = false;
    }
    if (model() != nullptr && model()->rowCount() > 0) {
        measureRows(0, model()->rowCount() - 1);
    }
}

// Works from the stored widths alone, so it costs no text measuring; an empty column gets 0.
void JobListView::findWidest() {
    for (FittedColumn& fitted : fitted_) {
        if (fitted.stale) {
            fitted.widest = fitted.widths.empty()
                                ? 0
                                : *std::max_element(fitted.widths.begin(), fitted.widths.end());
            fitted.stale = false;
        }
    }
}

void JobListView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The padding depends on the font and style, so it must be forgotten before measureAll,
        // which would otherwise add the old one to each new width.
        cellPadding_ = -1;
        if (model() != nullptr) {
            measureAll();
            fitColumns();
        }
    }
}

void JobListView::fitColumns() {
    QHeaderView* header = horizontalHeader();
    if (model() == nullptr) {
        return;
    }
    // Until the widest is found again, the column keeps the width of the cell that went.
    const bool stale = std::any_of(fitted_.begin(), fitted_.end(),
                                   [](const FittedColumn& fitted) { return fitted.stale; });
    // Many changes in one turn of the event loop share one search. The flag is cleared and the
    // stale marks are gone before fitColumns is called again, so that call starts no further
    // timer. With this as context, the timer's call is dropped if the view is destroyed first.
    if (stale && !findPending_) {
        findPending_ = true;
        QTimer::singleShot(0, this, [this] {
            findPending_ = false;
            findWidest();
            fitColumns();
        });
    }
    const auto contentWidth = [header](const FittedColumn& fitted) {
        return qMax(fitted.widest, header->sectionSizeHint(fitted.column));
    };
    const int fileSize = contentWidth(fitted_[1]);
    header->resizeSection(JobListModel::FileSizeColumn, fileSize);
    // Read from the header, so widths the user has dragged count. With 70 for file size and the
    // starting widths of 80, 120 and 60, the others take 330; a viewport of 600 leaves the source
    // column at most 270.
    const int others = fileSize + header->sectionSize(JobListModel::DurationColumn) +
                       header->sectionSize(JobListModel::DestinationColumn) +
                       header->sectionSize(JobListModel::StatusColumn);
    // The vertical scroll bar takes its room once the rows outgrow the list.
    int room = viewport()->width();
    const bool scrolling = verticalHeader()->length() > viewport()->height();
    // A visible bar has already narrowed the viewport, so its width is taken off only while it is
    // still to appear.
    if (scrolling && !verticalScrollBar()->isVisible()) {
        room -= verticalScrollBar()->sizeHint().width();
    }
    const int source = qMin(contentWidth(fitted_[0]), room - others);
    // The minimum wins over the room: with 350 of room and 330 taken, the source column gets 60,
    // not 20, and the list is then wider than its viewport.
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

// The row is noted before the table handles the key, so a key that leaves the current row as it
// was, or leaves none, emits nothing.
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
        // With Ctrl held, QTableView takes Home and End to the first and last row, so the key is
        // treated as if it were.
        modifiers |= Qt::ControlModifier;
    }
    return QTableView::moveCursor(action, modifiers);
}

// Asked without the alias folder, since only whether there are local files matters here; dropEvent
// passes aliasFolder_ when the paths are used. The base class is not called, so the model's own
// drop rules have no say.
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

// URLs that are not local files are skipped, so a mixed drop gives just its local part.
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
