#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

#include <functional>

class JobListModel;
class JobListView;
class Prompter;
class QItemSelectionModel;
class QLineEdit;

// The in-place editor of a job's output name: `listEdit` over a row's Destination cell.
// What is typed shows in the cell at once; when the editor closes, the name is completed,
// checked against the destination folder and stored in the job's OutputPath. The edited row
// is held by a persistent index, so moves never redirect the edit and a removed row is
// never written.
class NameEditor final : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // The destination folder as a path (the text of `pathdir` when the editor closes).
        std::function<QString()> destinationFolder;
        // Where the focus goes once the name is stored (the Open button).
        std::function<void()> afterClose;
    };

    NameEditor(QLineEdit& listEdit, JobListView& view, JobListModel& jobs,
               QItemSelectionModel& selection, Prompter& prompter, Hooks hooks,
               QObject* parent = nullptr);
    ~NameEditor() override;

    // The hit test of a press in the list: a press inside a row's Destination cell opens the
    // editor there. An edit under way is closed (and stored) first. True when it opened.
    bool listviewMouseDown(const QPoint& viewportPos);
    // Opens the editor over the row's Destination cell (F2 on the selected row).
    bool editRow(int row);
    // The editor's text changed by typing: the edited row's cell follows it.
    void listEditChange(const QString& text);
    // Enter selects the edited row and stores the name.
    // True when the key was Enter.
    bool listEditKeyPress(int key);
    // The editor loses the focus: it closes and the name is stored.
    void listEditExit();
    // Closes an edit under way, storing its name; for commands that move rows.
    void finish();
    // Closes an edit under way without storing; its row's cell shows the stored name again.
    // For commands that delete rows.
    void drop();

    bool isEditing() const { return edited_.isValid(); }
    // The edited row, or -1.
    int editedRow() const { return edited_.isValid() ? edited_.row() : -1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restoreCell(int row);
    void placeOverCell();

    QLineEdit& listEdit_;
    JobListView& view_;
    JobListModel& jobs_;
    QItemSelectionModel& selection_;
    Prompter& prompter_;
    Hooks hooks_;
    QPersistentModelIndex edited_;
};
