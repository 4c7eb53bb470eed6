#pragma once

#include "jobs/source_adder.h"
#include "platform/dialog_runner.h"
#include "platform/working_folders.h"

#include <QItemSelectionModel>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}
class AfterDoneController;
class BatchRun;
class JobListKeeper;
class ClosingSequence;
class CropVolumeController;
class ChildLauncher;
class PlayerWindows;
class PreviewController;
class TtrimFrm;
struct TStartRecord;
class DestinationController;
class DestinationHistory;
class FileAddition;
class FolderOpener;
class JobListModel;
class Notifier;
class PowerService;
class ProbeServerClient;
class NameEditor;
class ProcessKiller;
class ProfileSettingsController;
class ProfileStore;
class Prompter;
class QLineEdit;
class QTimer;
class SettingsBand;
class SourceAdder;
class TaboutFrm;
class TlogFrm;
class UrlOpener;

// What the main window is given rather than reaching for it.
struct MainWindowServices {
    Prompter* prompter = nullptr;
    ProcessKiller* killer = nullptr;
    FolderOpener* folderOpener = nullptr;
    DialogRunner* dialogs = nullptr; // modal dialogs; null: QDialog::exec
    // Without these: no power management, no notifications, the desktop's own URL opener,
    // a transcoder started for each probe.
    PowerService* power = nullptr;
    Notifier* notifier = nullptr;
    UrlOpener* urlOpener = nullptr;
    ProbeServerClient* probeServer = nullptr;
    // The preview's player and snapshots; the window makes the real ones when none is given.
    ChildLauncher* launcher = nullptr;
    PlayerWindows* playerWindows = nullptr;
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
    TlogFrm& logFrm() { return *logFrm_; }
    const DestinationHistory& history() const { return *history_; }
    PreviewController& preview() { return *preview_; }
    // The Trim dialog once the Trim button has made it; null before.
    TtrimFrm* trimFrm() { return trimFrm_.get(); }

    // Adds files as the Add button and a drop do: each is probed (several at once) and, when
    // readable, becomes a row, in the order given. Returns when all are done or the user
    // cancelled.
    void addFiles(const QStringList& paths);

    // A second start asked this instance to come to the front.
    void restoreRequest();
    // A job list left by an end that was not normal is offered back (once, at start).
    void offerRestore();

    // Handlers of the window shell and of the job list.
    void closeBtnClick();
    // The system asks the application to end (SIGTERM, SIGINT, SIGHUP): the close button's
    // road without its question, so the tools are stopped and the history is saved.
    void terminationRequested();
    void minBtnClick();
    void mUpBtnClick();
    void mDownBtnClick();
    void delBtnClick();
    void clearBtnClick();
    void listviewMouseDown(Qt::MouseButton button, const QPoint& viewportPos);
    void listviewKeyMoved(int row);
    void addButtonClick();
    void filesDropped(const QStringList& paths);
    void startButtonClick();
    // A press on the Start picture while a job converts: "Stop converting?".
    void startButtonMouseDown();
    void Timer1Timer();
    // "Files at once": kept for the next runs.
    void filesAtOnceBoxSelect();
    void logBtnClick();
    void CropBtnClick();
    void effectBtnClick();
    void settingBtnClick();
    void aboutBtnClick();
    void helpBtnClick();
    // The preview's Stop, for the power guard.
    void stopPreview();
    // The desktop asks whether the session may end: not while a job converts.
    bool QueryEndSessionHandler(bool mayShowWarning = true);
    void profileBoxSelect();
    void VQualityBtnSelect();
    void AQualityBtnSelect();
    // Keys of the window: F2 renames the selected row's output, Delete removes rows.
    void renameSelectedRow();
    void deleteKeyPressed();

    NameEditor& nameEditor() { return *nameEditor_; }
    void trimBtnClick();
    // The preview's Stop, also for the callers that press it in code while it is disabled.
    void stopBtnClick();

    // Run state of the batch: false while a job converts.
    bool JobDone() const;
    // From Start until `runEnded`.
    bool runUnderWay() const;
    // From the first file given until the last has been probed and added (or cancelled).
    bool addingUnderWay() const { return adding_ != nullptr; }

signals:
    // The close button ends the application, also when other windows (the log) are open.
    void quitRequested();
    // A run is over, abandoned or not.
    void runEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpWindow();
    void setUpFolders();
    void applySkin();
    void setStartDisabledPicture(const QString& file);
    void connectControls();
    void connectKeysAndHints();
    void moveSelectedRow(bool up);
    void setUpPreview();
    void listEmptied();
    void listFilled();
    void rowPressed(int row);
    void setUpProfilesAndDestination();
    bool readyToAdd();
    void connectBatch();
    void setUpEditDialogs();
    void afterDoneAction();
    void setUpPowerAndHelp();
    // The destruction steps: tools stopped, destination history saved, power locks released.
    void finishSession();
    void saveHistory();
    QString selectedProfileFile() const;
    // Links to dropped files whose names are not UTF-8 live here.
    QString aliasFolder() const;
    void setUpBandAndNameEditor();
    void setUpFilesAtOnce();
    QString settingsIni() const;
    // Leaving: the run, the adding and the tools end one after another, then the close.
    void setUpLeaving();
    void finishClosing();
    void addingEnded();

    std::unique_ptr<Ui::TForm1> ui;
    QLineEdit* listEdit = nullptr; // owned by the list view
    MainWindowServices services_;
    WorkingFolders folders_;
    bool startupFailed_ = false;
    bool closing_ = false;
    bool closingUnasked_ = false;  // the close was not the user's: nobody to ask
    bool closedDuringRun_ = false; // the close stopped a run
    QString startPictureNormal_;   // the picture file of the Start button while it can be pressed
    std::unique_ptr<JobListModel> jobs_;
    std::unique_ptr<QItemSelectionModel> selection_;
    std::unique_ptr<ProfileStore> profiles_;
    std::unique_ptr<DestinationHistory> history_;
    std::unique_ptr<DestinationController> destination_;
    std::unique_ptr<TlogFrm> logFrm_;
    std::unique_ptr<SourceAdder> adder_;
    FileAddition* adding_ = nullptr; // the adding under way, if any; a child of the window
    AddSettings addSettings_;        // what its rows take from the window
    bool addWasEmpty_ = false;       // the list was empty when it began
    ClosingSequence* leaving_ = nullptr;
    QTimer* Timer1 = nullptr; // the progress monitor's 100 ms timer, a child of the window
    std::unique_ptr<BatchRun> batch_;
    std::unique_ptr<JobListKeeper> keeper_;
    ModalDialogRunner modalDialogs_;
    std::unique_ptr<CropVolumeController> cropVolume_;
    std::unique_ptr<ProfileSettingsController> profileSettings_;
    std::unique_ptr<PowerService> ownPower_;
    std::unique_ptr<UrlOpener> ownUrlOpener_;
    std::unique_ptr<AfterDoneController> afterDone_;
    TaboutFrm* aboutFrm_ = nullptr; // made on first use, a child of the window
    // Declared before their users, so they outlive them.
    std::unique_ptr<ChildLauncher> ownLauncher_;
    std::unique_ptr<PlayerWindows> ownPlayerWindows_;
    std::unique_ptr<PreviewController> preview_;
    std::unique_ptr<TtrimFrm> trimFrm_;
    std::unique_ptr<SettingsBand> band_;
    std::unique_ptr<NameEditor> nameEditor_;
};
