#pragma once

#include "app/working_folders.h"

#include <QItemSelectionModel>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}
class JobListModel;
class QLineEdit;
class Prompter;
class ProcessKiller;

// What the main window is given rather than reaching for it.
struct MainWindowServices {
    Prompter* prompter = nullptr;
    ProcessKiller* killer = nullptr;
    QString exeDir;
    QString home;
};

// The main window: owns the controls, the job list and the working folders, and connects
// each control event to one handler, which hands the work to the subsystem that does it.
class TForm1 final : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(const MainWindowServices& services, QWidget* parent = nullptr);
    ~TForm1() override;

    // True when the user's folder could not be used; the program ends without showing it.
    bool startupFailed() const { return startupFailed_; }
    const WorkingFolders& folders() const { return folders_; }
    JobListModel& jobs() { return *jobs_; }
    QItemSelectionModel& selection() { return *selection_; }

    // A second start asked this instance to come to the front.
    void restoreRequest();

    // Handlers of the window shell and of the job list.
    void closeBtnClick();
    void minBtnClick();
    void suiImagePanel1MouseDown();
    void mUpBtnClick();
    void mDownBtnClick();
    void delBtnClick();
    void clearBtnClick();
    void listviewMouseDown(Qt::MouseButton button, const QPoint& viewportPos);

    // Run state of the batch: false while a job converts.
    bool JobDone = true;

    // Preview state the job list resets and the row press fills.
    QString PreviewSource;
    int PreviewLength = 0;
    QString PreviewLengthText;
    QString SnapshotFolder;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpWindow();
    void setUpFolders();
    void connectControls();
    void moveSelectedRow(bool up);
    void resetPreviewSide();
    void stopEmbeddedPlayer();
    void listEmptied();
    void rowPressed(int row);

    std::unique_ptr<Ui::TForm1> ui;
    QLineEdit* listEdit = nullptr; // owned by the list view
    MainWindowServices services_;
    WorkingFolders folders_;
    bool startupFailed_ = false;
    bool closing_ = false;
    std::unique_ptr<JobListModel> jobs_;
    std::unique_ptr<QItemSelectionModel> selection_;
};
