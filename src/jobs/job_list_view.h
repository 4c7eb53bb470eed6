#pragma once

#include <QStringList>
#include <QTableView>

#include <array>
#include <vector>

class JobListModel;
class QAction;

// The report list of the job list: whole-row, multi-row selection, grid lines, no editing.
// It tells the window about every mouse press after the list has updated its selection, and
// about local files dropped on it.
class JobListView final : public QTableView {
    Q_OBJECT

public:
    explicit JobListView(QWidget* parent = nullptr);

    // Shows the model and sets the column widths of the list.
    void setJobModel(JobListModel* model);
    // Row under a point of the viewport, or -1.
    int rowAt(const QPoint& viewportPos) const;
    // Where links to dropped files whose names are not UTF-8 are made.
    void setAliasFolder(const QString& folder) { aliasFolder_ = folder; }
    const QString& aliasFolder() const { return aliasFolder_; }
    // Sizes "Source" and "File Size" to their content, "Source" no wider than leaves room
    // for every other column, so "Status" shows without scrolling. Runs as rows come and go
    // and cells change; only the cells that changed are measured.
    void fitColumns();
    // A row has started converting: the list scrolls as little as it takes to show it, unless
    // the name editor lies open over a cell.
    void followRow(int row);
    // "Convert again" (context menu, Ctrl+Shift+R): the target rows that are finished or
    // failed become "ready" for the next run.
    void convertAgain();
    QAction* convertAgainAction() const { return convertAgainAction_; }

signals:
    void mouseDown(Qt::MouseButton button, const QPoint& viewportPos);
    // A key made `row` the current row, as a press on it would.
    void keyMoved(int row);
    void filesDropped(const QStringList& paths);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Home and End go to the first and the last row (a table's own go to the first and last
    // column, which a list of whole rows cannot show).
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The measured width of every cell of a fitted column, by row, and the widest of them.
    // When the widest cell goes or narrows, the widest is found again from these numbers, once
    // per turn of the event loop, so no cell is measured twice.
    struct FittedColumn {
        int column = 0;
        std::vector<int> widths;
        int widest = 0;
        bool stale = false;
    };
    int cellWidth(int row, int column);
    void measureRows(int first, int last);
    void forgetRows(int first, int last);
    void moveRows(int first, int last, int destination);
    void cellsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void measureAll();
    void findWidest();

    std::array<FittedColumn, 2> fitted_;
    int cellPadding_ = -1; // what the delegate adds to a text's width; -1 until measured
    bool findPending_ = false;
    QString aliasFolder_;
    QAction* convertAgainAction_ = nullptr;
};

// Local file paths of a drop, in the order the drop gives them; empty when it holds none.
// A path that is not UTF-8 becomes a link below `aliasFolder` (see usableLocalPath).
QStringList droppedLocalFiles(const QMimeData* mime, const QString& aliasFolder = {});
