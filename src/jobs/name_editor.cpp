#include "jobs/name_editor.h"

#include "dest/output_path.h"
#include "jobs/job_list_view.h"
#include "jobs/output_name_edit.h"
#include "platform/prompter.h"
#include "records/job_commands.h"
#include "records/job_list_model.h"

#include <QFileInfo>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <utility>

namespace {

const QString RewriteQuestionText = QStringLiteral("File exists,rewrite?");

} // namespace

NameEditor::NameEditor(QLineEdit& listEdit, JobListView& view, JobListModel& jobs,
                       QItemSelectionModel& selection, Prompter& prompter, Hooks hooks,
                       QObject* parent)
    : QObject(parent)
    , listEdit_(listEdit)
    , view_(view)
    , jobs_(jobs)
    , selection_(selection)
    , prompter_(prompter)
    , hooks_(std::move(hooks)) {
    // Placed in the list's viewport, so cell rectangles need no frame offsets.
    listEdit_.setParent(view_.viewport());
    listEdit_.hide();
    listEdit_.installEventFilter(this);
    connect(&listEdit_, &QLineEdit::textEdited, this, &NameEditor::listEditChange);
    // The editor stays over its cell when the list scrolls or its rows move.
    for (QScrollBar* bar : {view_.horizontalScrollBar(), view_.verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, &NameEditor::placeOverCell);
    }
    connect(&jobs_, &QAbstractItemModel::rowsMoved, this, &NameEditor::placeOverCell);
    connect(&jobs_, &QAbstractItemModel::rowsRemoved, this, &NameEditor::placeOverCell);
    connect(&jobs_, &QAbstractItemModel::modelReset, this, &NameEditor::placeOverCell);
    connect(view_.horizontalHeader(), &QHeaderView::sectionResized, this,
            &NameEditor::placeOverCell);
}

NameEditor::~NameEditor() {
    listEdit_.removeEventFilter(this);
}

bool NameEditor::listviewMouseDown(const QPoint& viewportPos) {
    finish();
    const int row = view_.rowAt(viewportPos);
    if (row < 0) {
        return false;
    }
    // The cell lies after the first three columns, wherever horizontal scrolling put them.
    const int x0 = view_.columnViewportPosition(JobListModel::DestinationColumn);
    const int width = view_.columnWidth(JobListModel::DestinationColumn);
    if (viewportPos.x() <= x0 || viewportPos.x() >= x0 + width) {
        return false;
    }
    return editRow(row);
}

bool NameEditor::editRow(int row) {
    if (row < 0 || row >= jobs_.rowCount() || jobs_.isSettled(row)) {
        return false;
    }
    finish();
    const QModelIndex cell = jobs_.index(row, JobListModel::DestinationColumn);
    view_.scrollTo(cell);
    // The list's current cell: a list taking the focus without one selects its first row.
    selection_.setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
    edited_ = cell;
    placeOverCell();
    listEdit_.setText(jobs_.cell(row, JobListModel::DestinationColumn));
    listEdit_.show();
    listEdit_.raise();
    listEdit_.setFocus(Qt::MouseFocusReason);
    return true;
}

void NameEditor::listEditChange(const QString& text) {
    if (edited_.isValid()) {
        jobs_.setCell(edited_.row(), JobListModel::DestinationColumn, text);
    }
}

bool NameEditor::listEditKeyPress(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        return false;
    }
    if (edited_.isValid()) {
        selectRow(selection_, edited_.row());
    }
    // The name is stored and the focus goes where storing a name leaves it.
    listEditExit();
    return true;
}

void NameEditor::listEditExit() {
    // Taken first: the clash question and the focus moves below re-enter this handler.
    const QPersistentModelIndex edited = edited_;
    edited_ = QPersistentModelIndex();
    // The focus leaves before the editor hides: a hidden focused editor would hand it to the
    // list, and a list taking the focus selects its current row instead of the user's.
    if (listEdit_.hasFocus() && hooks_.afterClose) {
        hooks_.afterClose();
    }
    listEdit_.hide();
    if (!edited.isValid()) {
        return;
    }
    if (jobs_.isSettled(edited.row())) {
        // Its conversion began while the name was typed: the cell names that file again.
        restoreCell(edited.row());
        return;
    }
    if (listEdit_.text().trimmed().isEmpty()) {
        // An emptied name is no new name: the job keeps the one it has.
        restoreCell(edited.row());
        if (hooks_.afterClose) {
            hooks_.afterClose();
        }
        return;
    }
    const QString folder = hooks_.destinationFolder();
    const TStartRecord& record = std::as_const(jobs_).record(edited.row());
    const QString outputExt = record.OutputExt;
    QString name = completeOutputName(
        listEdit_.text(), jobs_.cell(edited.row(), JobListModel::SourceColumn), outputExt, folder);
    // No is the default: a stray Return must not cost the existing file. Yes keeps that file
    // whole until the new one is: the transcoder replaces it only when it publishes its output.
    QString replaced;
    name = settleNameClash(
        folder, name, outputExt,
        [this](const QString& path) {
            return prompter_.confirm(RewriteQuestionText, path, Prompter::Default::No);
        },
        [&replaced](const QString& path) {
            replaced = path;
            return true;
        },
        [this](const QString& path) { return pathReservedByJobs(jobs_, path); });
    if (!edited.isValid()) {
        return;
    }
    listEdit_.setText(name);
    jobs_.setCell(edited.row(), JobListModel::DestinationColumn, name);
    TStartRecord& target = jobs_.record(edited.row());
    target.OutputPath = joinFolder(folder, name);
    target.ReplacePath = replaced == target.OutputPath.text() ? replaced : QString();
    if (hooks_.afterClose) {
        hooks_.afterClose();
    }
}

void NameEditor::finish() {
    if (edited_.isValid()) {
        listEditExit();
    }
}

void NameEditor::drop() {
    const QPersistentModelIndex edited = edited_;
    edited_ = QPersistentModelIndex();
    listEdit_.hide();
    if (edited.isValid()) {
        restoreCell(edited.row());
    }
}

void NameEditor::restoreCell(int row) {
    const QString stored = std::as_const(jobs_).record(row).OutputPath;
    jobs_.setCell(row, JobListModel::DestinationColumn,
                  stored.mid(stored.lastIndexOf(QLatin1Char('/')) + 1));
}

void NameEditor::placeOverCell() {
    if (!edited_.isValid()) {
        // Its row is gone: nothing is left to edit.
        if (listEdit_.isVisible()) {
            listEdit_.hide();
        }
        return;
    }
    const int row = edited_.row();
    const int top = view_.rowViewportPosition(row);
    const int bottom = top + view_.rowHeight(row);
    listEdit_.setGeometry(view_.columnViewportPosition(JobListModel::DestinationColumn) - 1,
                          top - 1, view_.columnWidth(JobListModel::DestinationColumn),
                          bottom - top + 2);
}

bool NameEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &listEdit_) {
        if (event->type() == QEvent::KeyPress &&
            listEditKeyPress(static_cast<QKeyEvent*>(event)->key())) {
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Another window getting active (or the clash question) is not the user leaving.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                listEditExit();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
