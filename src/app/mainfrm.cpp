/*
 * Builds the main window and joins its controls to the controllers that do the work: the batch
 * run, the preview, the destination, the settings band and the edit dialogs, which share one job
 * model and, apart from the batch run, one selection model. The constructor makes them in order of
 * need and stops early when no working folder is usable. Presses and keys go through thin handlers
 * to a controller, and the batch run answers with signals that set the start button, the progress
 * bar and the log. The end of a run is also passed to the closing sequence.
 */
#include "app/mainfrm.h"

#include "app/window_keys.h"

#include "ui_mainfrm.h"

#include "app/about_frm.h"
#include "app/help_file.h"
#include "convert/after_done_box.h"
#include "convert/after_done_controller.h"
#include "convert/batch_run.h"
#include "convert/closing_sequence.h"
#include "convert/files_at_once.h"
#include "convert/log_frm.h"
#include "dest/destination_check.h"
#include "dest/destination_controller.h"
#include "dest/destination_history.h"
#include "dest/folder_opener.h"
#include "jobs/job_list_keeper.h"
#include "jobs/job_list_view.h"
#include "jobs/name_editor.h"
#include "jobs/source_adder.h"
#include "platform/accessible_names.h"
#include "platform/desktop_url_opener.h"
#include "platform/power_service.h"
#include "platform/prompter.h"
#include "platform/x11_player_windows.h"
#include "preview/child_launcher.h"
#include "preview/crop_volume_controller.h"
#include "preview/job_edit.h"
#include "preview/preview_controller.h"
#include "preview/trim_dialog.h"
#include "proc/process_killer.h"
#include "proc/tool_names.h"
#include "proc/tool_process.h"
#include "profiles/profile_settings_controller.h"
#include "profiles/profile_store.h"
#include "profiles/settings_band.h"
#include "records/conversion_error.h"
#include "records/job_commands.h"
#include "records/job_list_model.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

const QString SelectFirstText = QStringLiteral("First select a file in the filelist!");
const QString StopConvertingQuestion = QStringLiteral("Stop converting?");

} // namespace

// A start without usable folders leaves the window half built: startupFailed_ is set, and the
// profile store, the batch run, the preview, the closing sequence and the list keeper do not
// exist. The caller has to ask startupFailed() before using the window. The destructor still works
// on such a window, because finishSession tests history_ and keeper_ for null.
TForm1::TForm1(const MainWindowServices& services, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , services_(services)
    , jobs_(std::make_unique<JobListModel>())
    , selection_(std::make_unique<QItemSelectionModel>(jobs_.get())) {
    ui->setupUi(this);
    // Creates listEdit, which the name editor and the preview controls are given later, so it has
    // to run before both.
    setUpWindow();
    giveAccessibleNames(*this);
    // A Qt view takes a selection model only when it works on the view's own model, so the job
    // model is set first.
    ui->listview->setJobModel(jobs_.get());
    ui->listview->setSelectionModel(selection_.get());
    setUpFolders();
    if (startupFailed_) {
        return;
    }
    setUpProfilesAndDestination();
    ui->listview->setAliasFolder(aliasFolder());
    // Made before the source adder, whose callback writes to this log.
    logFrm_ = std::make_unique<TlogFrm>();
    logFrm_->keepSessionLog(folders_.UserDataDir + QStringLiteral("/movaro.log"));
    adder_ = std::make_unique<SourceAdder>(
        *jobs_, *services_.prompter, folders_.ExeDir, folders_.UserDataDir,
        [this](const QString& text) { logFrm_->appendText(text); });
    // The batch run is handed this timer, and connectControls joins its timeout to the batch run's
    // tick.
    Timer1 = new QTimer(this);
    batch_ = std::make_unique<BatchRun>(*jobs_, *services_.prompter, folders_.ExeDir, Timer1);
    setUpBandAndNameEditor();
    // The order of these steps matters. setUpPreview calls cropVolume_, which is made here, and
    // connectBatch connects signals to afterDone_, which setUpPowerAndHelp makes. With the two
    // swapped, the first would use a null pointer and the second would connect to nothing, with
    // only a warning from Qt.
    setUpEditDialogs();
    setUpPowerAndHelp();
    setUpPreview();
    connectControls();
    connectBatch();
    setUpFilesAtOnce();
    setUpLeaving();
    keeper_ = std::make_unique<JobListKeeper>(*jobs_, folders_.UserDataDir +
                                                          QStringLiteral("/joblist.ini"));
    // Told once, after the change that met the full disk, not inside it.
    connect(
        keeper_.get(), &JobListKeeper::saveFailed, this,
        [this](const QString& reason) {
            services_.prompter->message(
                QStringLiteral("The list of files cannot be saved in %1 (%2).\r\nUntil there "
                               "is room, a list lost in a crash cannot be offered back; Movaro "
                               "saves it again as soon as it can.")
                    .arg(folders_.UserDataDir, reason));
        },
        Qt::QueuedConnection);
    // The keyboard starts where the work does: Add, while the list is empty.
    ui->addButton->setFocus();
}

TForm1::~TForm1() {
    // The destructor's body runs before the members are destroyed, so the history, the keeper and
    // the model are still there to be saved.
    finishSession();
}

void TForm1::setUpFolders() {
    // Problems with the folders are told through the prompter, the one means of telling the user
    // at this point: the log window does not exist yet.
    const FolderChainResult chain = buildFolderChain(
        services_.home, [this](const QString& text) { services_.prompter->message(text); });
    if (!chain.usable) {
        startupFailed_ = true;
        return;
    }
    folders_ = makeWorkingFolders(services_.exeDir, services_.home, chain);
    // setUpProfilesAndDestination loads the history with the text of this box, so the default has
    // to be in place before it.
    ui->pathdir->setText(folders_.DefaultDestination);
}

void TForm1::setUpProfilesAndDestination() {
    profiles_ = std::make_unique<ProfileStore>(folders_.ExeDir, folders_.ConfigIni,
                                               folders_.UserProfileIni);
    ui->profileBox->addItems(profiles_->loadProfileList());
    // With no profile loaded the box is empty and its index stays -1.
    ui->profileBox->setCurrentIndex(0);
    history_ = std::make_unique<DestinationHistory>(
        loadDestinationHistory(folders_.DestinationIni, ui->pathdir->text()));
    destination_ = std::make_unique<DestinationController>(*ui->pathdir, *services_.prompter,
                                                           *history_, folders_.UserDataDir, *jobs_,
                                                           *selection_, *services_.folderOpener);
    destination_->installEventFilter();
}

void TForm1::setUpEditDialogs() {
    // One runner serves both controllers: the one given with the services, or else the window's
    // own modalDialogs_.
    DialogRunner& dialogs = services_.dialogs ? *services_.dialogs : modalDialogs_;
    cropVolume_ = std::make_unique<CropVolumeController>(*jobs_, *selection_, *services_.prompter,
                                                         dialogs, *this);
    // The last member holds bare file names: a path such as /a/b/x.ini gives x.ini.
    SettingFrmFolders settingFolders{folders_.ExeDir,
                                     folders_.ConfigIni,
                                     folders_.UserProfileIni,
                                     folders_.ProfileDir,
                                     {QFileInfo(folders_.UserProfileIni).fileName(),
                                      QFileInfo(folders_.DestinationIni).fileName()}};
    profileSettings_ = std::make_unique<ProfileSettingsController>(
        *jobs_, *selection_,
        SettingsBandControls{*ui->profileBox, *ui->VQualityBtn, *ui->AQualityBtn, *ui->pathdir},
        settingFolders, folders_.UserDataDir, *services_.prompter, dialogs, *this);
}

void TForm1::setUpPreview() {
    // A launcher given by the caller is kept; otherwise the window makes one and owns it. The
    // pointer is written back to services_, so the trim dialog, made on first use, gets the same
    // launcher as the preview. The player windows below follow the same rule.
    if (services_.launcher == nullptr) {
        ownLauncher_ = std::make_unique<ToolChildLauncher>(folders_.ExeDir);
        services_.launcher = ownLauncher_.get();
    }
    if (services_.playerWindows == nullptr) {
        ownPlayerWindows_ = std::make_unique<X11PlayerWindows>();
        services_.playerWindows = ownPlayerWindows_.get();
    }
    PreviewControls controls;
    controls.videoNamelabel = ui->videoNamelabel;
    controls.playpanel = ui->playpanel;
    controls.pretimeLabel = ui->pretimeLabel;
    controls.moveEdit = ui->moveEdit;
    controls.TrackBar1 = ui->TrackBar1;
    controls.previewBtn = ui->previewBtn;
    controls.pauseBtn = ui->pauseBtn;
    controls.stopBtn = ui->stopBtn;
    controls.listEdit = listEdit;
    controls.pathdir = ui->pathdir;
    PreviewServices preview;
    preview.prompter = services_.prompter;
    preview.killer = services_.killer;
    preview.launcher = services_.launcher;
    preview.playerWindows = services_.playerWindows;
    preview.folderOpener = services_.folderOpener;
    preview.userDataDir = folders_.UserDataDir;
    preview_ = std::make_unique<PreviewController>(controls, preview, *jobs_, *selection_);
    PreviewController* p = preview_.get();
    connect(ui->previewBtn, &QToolButton::clicked, p, &PreviewController::previewBtnClick);
    connect(ui->pauseBtn, &QToolButton::clicked, p, &PreviewController::pauseBtnClick);
    connect(ui->stopBtn, &QToolButton::clicked, this, &TForm1::stopBtnClick);
    connect(ui->snapshotBtn, &QToolButton::clicked, p, &PreviewController::snapshotBtnClick);
    connect(ui->shotDirButton, &QToolButton::clicked, p, &PreviewController::shotDirButtonClick);
    connect(ui->trimBtn, &QToolButton::clicked, this, &TForm1::trimBtnClick);
    // The callback keeps a bare pointer to the preview, so replacing preview_ would need this call
    // to be made again.
    cropVolume_->setCropFrames({services_.launcher, folders_.UserDataDir,
                                [p](const QString& source) { return p->positionFor(source); }});
}

void TForm1::connectControls() {
    connect(ui->closeBtn, &QToolButton::clicked, this, &TForm1::closeBtnClick);
    connect(ui->minBtn, &QToolButton::clicked, this, &TForm1::minBtnClick);
    connect(ui->mUpBtn, &QPushButton::clicked, this, &TForm1::mUpBtnClick);
    connect(ui->mDownBtn, &QPushButton::clicked, this, &TForm1::mDownBtnClick);
    connect(ui->delBtn, &QPushButton::clicked, this, &TForm1::delBtnClick);
    connect(ui->clearBtn, &QPushButton::clicked, this, &TForm1::clearBtnClick);
    connect(ui->listview, &JobListView::mouseDown, this, &TForm1::listviewMouseDown);
    connect(ui->listview, &JobListView::filesDropped, this, &TForm1::filesDropped);
    // The panel gets drag events only when it accepts drops; eventFilter then answers them on its
    // behalf.
    ui->listPanel->setAcceptDrops(true);
    ui->listPanel->installEventFilter(this);
    connect(ui->addButton, &QToolButton::clicked, this, &TForm1::addButtonClick);
    connect(ui->startButton, &QToolButton::clicked, this, &TForm1::startButtonClick);
    // During a job the button is disabled and shows "Converting...": a press offers to stop.
    ui->startButton->installEventFilter(this);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(ui->logBtn, &QToolButton::clicked, this, &TForm1::logBtnClick);
    connect(ui->browseBtn, &QPushButton::clicked, this, [this] { destination_->browseBtnClick(); });
    connect(ui->OpenBtn, &QPushButton::clicked, this, [this] { destination_->OpenBtnClick(); });
    connect(ui->CropBtn, &QToolButton::clicked, this, &TForm1::CropBtnClick);
    connect(ui->effectBtn, &QToolButton::clicked, this, &TForm1::effectBtnClick);
    connect(ui->settingBtn, &QToolButton::clicked, this, &TForm1::settingBtnClick);
    connect(ui->aboutBtn, &QToolButton::clicked, this, &TForm1::aboutBtnClick);
    connect(ui->helpBtn, &QToolButton::clicked, this, &TForm1::helpBtnClick);
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    connect(helpKey, &QShortcut::activated, this, &TForm1::helpBtnClick);
    // The user's choice only: a box set from code (a row press) runs no handler.
    connect(ui->profileBox, &QComboBox::activated, this, &TForm1::profileBoxSelect);
    connect(ui->VQualityBtn, &QComboBox::activated, this, &TForm1::VQualityBtnSelect);
    connect(ui->AQualityBtn, &QComboBox::activated, this, &TForm1::AQualityBtnSelect);
    connect(ui->filesAtOnceBox, &QComboBox::activated, this, &TForm1::filesAtOnceBoxSelect);
    connectKeysAndHints();
}

void TForm1::connectKeysAndHints() {
    WindowKeyActions keys;
    keys.addFiles = [this] { addButtonClick(); };
    keys.renameOutput = [this] { renameSelectedRow(); };
    keys.removeRows = [this] { deleteKeyPressed(); };
    keys.start = [this] { startButtonClick(); };
    // A key follows its button: nothing while the button could not be pressed.
    const auto whenEnabled = [](QWidget* button, std::function<void()> press) {
        // The enabled state is read at the key press, not here, so it follows what listFilled and
        // listEmptied set later. The action is moved into the returned function because that
        // outlives this call.
        return [button, press = std::move(press)] {
            if (button->isEnabled()) {
                press();
            }
        };
    };
    keys.trim = whenEnabled(ui->trimBtn, [this] { trimBtnClick(); });
    keys.crop = whenEnabled(ui->CropBtn, [this] { CropBtnClick(); });
    keys.effect = whenEnabled(ui->effectBtn, [this] { effectBtnClick(); });
    keys.log = [this] { logBtnClick(); };
    keys.stopRun = [this] { startButtonMouseDown(); }; // asks, as a press on the picture does
    installWindowKeys(
        *this, *ui->listview, *ui->startButton,
        {ui->minBtn,      ui->closeBtn,     ui->addButton,      ui->trimBtn,       ui->CropBtn,
         ui->effectBtn,   ui->aboutBtn,     ui->helpBtn,        ui->listview,      ui->mUpBtn,
         ui->mDownBtn,    ui->delBtn,       ui->clearBtn,       ui->TrackBar1,     ui->previewBtn,
         ui->pauseBtn,    ui->stopBtn,      ui->snapshotBtn,    ui->shotDirButton, ui->profileBox,
         ui->VQualityBtn, ui->AQualityBtn,  ui->settingBtn,     ui->pathdir,       ui->browseBtn,
         ui->OpenBtn,     ui->afterDoneBox, ui->filesAtOnceBox, ui->logBtn,        ui->startButton},
        keys);
    ui->trimBtn->setToolTip(hintWithKeys(QStringLiteral("Trim"), {WindowKey::Trim}));
    ui->CropBtn->setToolTip(hintWithKeys(QStringLiteral("Crop"), {WindowKey::Crop}));
    ui->effectBtn->setToolTip(hintWithKeys(QStringLiteral("Effect"), {WindowKey::Effect}));
    // Starts from the hint the button already carries, not from fixed text, so a second call would
    // start from the extended hint.
    ui->logBtn->setToolTip(hintWithKeys(ui->logBtn->toolTip(), {WindowKey::Log}));
    connect(ui->listview, &JobListView::keyMoved, this, &TForm1::listviewKeyMoved);
    // Boxes too narrow for their longer items show the whole choice as a hint.
    for (QComboBox* box : {ui->profileBox, ui->afterDoneBox}) {
        // Set once by hand, because the signal tells only of later changes.
        box->setToolTip(box->currentText());
        connect(box, &QComboBox::currentTextChanged, box, &QWidget::setToolTip);
    }
}

// Joins the batch run's signals to the window. The log window, the after-done controller and the
// list view must exist by now. leaving_ does not yet: it is read when a run ends, long after
// setUpLeaving has made it.
void TForm1::connectBatch() {
    BatchRun* batch = batch_.get();
    connect(batch, &BatchRun::startButtonEnabled, ui->startButton, &QWidget::setEnabled);
    connect(batch, &BatchRun::startButtonPicture, this, &TForm1::setStartDisabledPicture);
    // deleteKeyPressed tests delBtn, so this signal holds off the Delete key together with the
    // buttons.
    connect(batch, &BatchRun::listButtonsEnabled, this, [this](bool enabled) {
        for (QWidget* button : {ui->delBtn, ui->mUpBtn, ui->mDownBtn, ui->clearBtn}) {
            button->setEnabled(enabled);
        }
    });
    connect(batch, &BatchRun::progressEditShown, ui->progressEdit, &QWidget::setVisible);
    connect(batch, &BatchRun::progressCaptionShown, ui->ProgressBar1,
            &QProgressBar::setTextVisible);
    connect(batch, &BatchRun::progressBarStarted, this, [this](int maximum) {
        // setRange keeps an old value that still fits: after a run that ended at 80, a new maximum
        // of 100 would go on showing 80, hence the reset to 0. A maximum of 0 makes Qt show a busy
        // bar without a percentage.
        ui->ProgressBar1->setRange(0, maximum);
        ui->ProgressBar1->setValue(0);
    });
    connect(batch, &BatchRun::progressBarPosition, ui->ProgressBar1, &QProgressBar::setValue);
    // The caption is used as a progress bar format, so %p, %v and %m in it are replaced by the
    // percentage, the value and the number of steps.
    connect(batch, &BatchRun::progressCaption, ui->ProgressBar1, &QProgressBar::setFormat);
    connect(batch, &BatchRun::logButtonShown, ui->logBtn, &QWidget::show);
    connect(batch, &BatchRun::logAppended, this,
            [this](const QString& text) { logFrm_->appendText(text, TlogFrm::Caret::ToEnd); });
    connect(batch, &BatchRun::afterDone, this, &TForm1::afterDoneAction);
    connect(batch, &BatchRun::runStarted, afterDone_.get(), &AfterDoneController::runStarted);
    connect(batch, &BatchRun::jobStarted, afterDone_.get(), &AfterDoneController::jobStarted);
    connect(batch, &BatchRun::jobStarted, ui->listview, &JobListView::followRow);
    connect(batch, &BatchRun::jobEnded, afterDone_.get(), &AfterDoneController::jobEnded);
    // The converting picture takes a press (and keys) to stop: its hint says so.
    connect(batch, &BatchRun::runStarted, this, [this] {
        ui->startButton->setToolTip(hintWithKeys(QStringLiteral("Converting: press to stop"),
                                                 {WindowKey::StopRun, WindowKey::StopRunToo}));
    });
    // How the run went stays on the bar, beside its own text, until the list changes.
    auto* summary = new QLabel(ui->ProgressBar1);
    summary->setObjectName(QStringLiteral("runSummaryLabel"));
    // Navy on white as the bar's own text, so that it reads on a full bar and an empty one.
    summary->setStyleSheet(QStringLiteral("color: navy; background: white; padding: 0 4px;"));
    summary->hide();
    connect(batch, &BatchRun::runSummary, this, [this, summary](const QString& text) {
        // The log keeps the result for good, while the label is hidden at the next change of the
        // list.
        logFrm_->appendText(QStringLiteral("Movaro: the run is over: %1.").arg(text),
                            TlogFrm::Caret::ToEnd);
        summary->setText(text);
        summary->setToolTip(QStringLiteral("The last run: %1").arg(text));
        // The label takes the size of the new text first, since its width is used in the sums
        // below.
        summary->adjustSize();
        // The label is set against the right edge but never nearer than 12 pixels to the fixed
        // text. On a bar 500 wide with a fixed text of 100, right is 496: a label of 200 starts at
        // 296 with its full width, while one of 450 starts at 112 and is cut to 384, ending at 496
        // as well.
        const QRect fixedText = ui->progressEdit->geometry();
        const int right = ui->ProgressBar1->width() - 4;
        summary->setGeometry(std::max(fixedText.width() + 12, right - summary->width()), 4,
                             std::min(summary->width(), right - fixedText.width() - 12),
                             fixedText.height());
        summary->show();
    });
    connect(batch, &BatchRun::runStarted, summary, &QWidget::hide);
    // Rows added, removed or moved and a reset of the model hide the summary. A changed cell does
    // not, as dataChanged is not connected, so a new status in a row leaves it on show.
    JobListModel* model = jobs_.get();
    connect(model, &JobListModel::rowsInserted, summary, &QWidget::hide);
    connect(model, &JobListModel::rowsRemoved, summary, &QWidget::hide);
    connect(model, &JobListModel::rowsMoved, summary, &QWidget::hide);
    connect(model, &JobListModel::modelReset, summary, &QWidget::hide);
    connect(batch, &BatchRun::runEnded, this, [this] {
        ui->startButton->setToolTip(QString());
        // The closing sequence hears of the end before the window's own runEnded signal goes out.
        leaving_->runEnded();
        emit runEnded();
    });
}

void TForm1::setUpFilesAtOnce() {
    // The items and the stored index are worked out from the same number of cores, since the index
    // has to fit the items just added. Setting it from code raises no activated signal, so nothing
    // is written back.
    const int cores = QThread::idealThreadCount();
    ui->filesAtOnceBox->addItems(FilesAtOnce::choices(cores));
    ui->filesAtOnceBox->setCurrentIndex(FilesAtOnce::read(settingsIni(), cores));
}

// Holds both the files-at-once choice and the folder of the add dialog. The path is valid only
// after setUpFolders has filled folders_.
QString TForm1::settingsIni() const {
    return folders_.ProfileDir + QStringLiteral("/settings.ini");
}

// A choice that cannot be stored still counts for this session, because startButtonClick reads the
// box itself. The failure goes to the log and raises no message box.
void TForm1::filesAtOnceBoxSelect() {
    if (!FilesAtOnce::write(settingsIni(), ui->filesAtOnceBox->currentIndex())) {
        logFrm_->appendText(
            QStringLiteral("Movaro: the choice of files at once could not be kept in %1.")
                .arg(settingsIni()));
    }
}

void TForm1::setUpBandAndNameEditor() {
    band_ = std::make_unique<SettingsBand>(
        *ui->profileBox, *ui->VQualityBtn, *ui->AQualityBtn, *ui->pathdir, *profiles_, *jobs_,
        *selection_, SettingsBand::Places{folders_.DefaultDestination, folders_.UserDataDir});
    NameEditor::Hooks hooks;
    // Worked out at each call, so the name editor gets the destination box as it stands at that
    // moment, not as it was when the window was built.
    hooks.destinationFolder = [this] {
        return resolveDestination(ui->pathdir->text(), folders_.UserDataDir);
    };
    hooks.afterClose = [this] { ui->OpenBtn->setFocus(); };
    nameEditor_ = std::make_unique<NameEditor>(*listEdit, *ui->listview, *jobs_, *selection_,
                                               *services_.prompter, std::move(hooks));
}

bool TForm1::runUnderWay() const {
    return batch_ != nullptr && batch_->isRunning();
}

// Without a batch run the job counts as done, which agrees with runUnderWay answering false in
// that case.
bool TForm1::JobDone() const {
    return batch_ == nullptr || batch_->jobDone();
}

QString TForm1::selectedProfileFile() const {
    return band_->selectedProfileFile();
}

void TForm1::profileBoxSelect() {
    band_->profileBoxSelect();
}

void TForm1::VQualityBtnSelect() {
    band_->VQualityBtnSelect();
}

void TForm1::AQualityBtnSelect() {
    band_->AQualityBtnSelect();
}

// The list and the panel behind it both take the folder from here, so a drop on either one is
// treated alike.
QString TForm1::aliasFolder() const {
    return aliasFolderOf(folders_.UserDataDir);
}

// A name still being edited and a typed destination are settled first, so that the run starts from
// what the user has entered.
void TForm1::startButtonClick() {
    nameEditor_->finish();
    destination_->applyTyped();
    // The number of files at once is set only between runs; a run under way keeps the number it
    // started with.
    if (!batch_->isRunning()) {
        bool anyH264 = false;
        // One unfinished row whose codec counts as H.264 is enough, and the loop stops there.
        // Finished rows are passed over: a Done H.264 row beside a waiting row of another codec
        // leaves anyH264 false.
        for (int row = 0; row < jobs_->rowCount() && !anyH264; ++row) {
            anyH264 = jobs_->cell(row, JobListModel::StatusColumn) != JobStatus::Done &&
                      FilesAtOnce::countsAsH264(jobs_->record(row).VideoCodec);
        }
        batch_->setFilesAtOnce(FilesAtOnce::forRun(ui->filesAtOnceBox->currentIndex(),
                                                   QThread::idealThreadCount(), anyH264));
    }
    // Returns at once; the run goes on by itself and says when it is over.
    batch_->run();
}

// Called by the event filter for a press on the disabled start button and by the stop key. With no
// run under way it returns before asking, so the key raises no question in an idle window.
void TForm1::startButtonMouseDown() {
    if (JobDone() || !batch_->isRunning()) {
        return;
    }
    if (services_.prompter->confirm(StopConvertingQuestion)) {
        batch_->abandon();
    }
}

void TForm1::Timer1Timer() {
    batch_->tick();
}

void TForm1::logBtnClick() {
    logFrm_->toggleVisible();
}

void TForm1::CropBtnClick() {
    cropVolume_->CropBtnClick();
}

void TForm1::effectBtnClick() {
    cropVolume_->effectBtnClick();
}

void TForm1::settingBtnClick() {
    profileSettings_->settingBtnClick();
}

void TForm1::setUpPowerAndHelp() {
    if (services_.power == nullptr) {
        ownPower_ = std::make_unique<AbsentPower>();
        services_.power = ownPower_.get();
    }
    if (services_.urlOpener == nullptr) {
        ownUrlOpener_ = std::make_unique<DesktopUrlOpener>();
        services_.urlOpener = ownUrlOpener_.get();
    }
    AfterDoneController::WindowHooks hooks;
    // An empty list never counts as converting, whatever the batch run says.
    hooks.converting = [this] { return !JobDone() && jobs_->rowCount() > 0; };
    hooks.stopPreview = [this] { stopPreview(); };
    // The Open button's handler, which runs whether or not the button could be clicked.
    hooks.openOutput = [this] { destination_->OpenBtnClick(); };
    hooks.finishSession = [this] { finishSession(); };
    hooks.quit = [this] {
        keeper_->discard();
        // closeEvent accepts only when closing_ is set. Calling close() first would have the event
        // ignored and the closing sequence started instead.
        closing_ = true;
        close();
        emit quitRequested();
    };
    afterDone_ = std::make_unique<AfterDoneController>(
        *jobs_, *services_.power, *services_.prompter, services_.notifier,
        [opener = services_.folderOpener](const QString& folder) { opener->openFolder(folder); },
        hooks);
    // The controller hears of the leaving at once, while the application's own quit is connected
    // as a queued call in main and comes later.
    connect(this, &TForm1::quitRequested, afterDone_.get(), &AfterDoneController::leaving);
    connect(services_.power, &PowerService::availability, this,
            [this](PowerService::Request what, const QString& reason) {
                showPowerAvailability(*ui->afterDoneBox, what, reason);
            });
    // Asked after the connection is made, so that an answer given inside this call is not lost.
    services_.power->checkAvailability();
}

void TForm1::trimBtnClick() {
    // Made on the first use and kept for later ones. By then setUpPreview has filled in the
    // launcher and the player windows.
    if (!trimFrm_) {
        TrimServices trim;
        trim.prompter = services_.prompter;
        trim.killer = services_.killer;
        trim.launcher = services_.launcher;
        trim.playerWindows = services_.playerWindows;
        trimFrm_ = std::make_unique<TtrimFrm>(trim, this);
    }
    if (targetJobs(*jobs_, *selection_).empty()) {
        services_.prompter->message(SelectFirstText);
        return;
    }
    // Both players are found by the same title: the preview stops before the dialog plays.
    if (ui->stopBtn->isEnabled()) {
        stopBtnClick();
    }
    try {
        const int row = firstSelectedRow(*jobs_, *selection_);
        if (!mayEdit(*jobs_, row, *services_.prompter)) {
            return;
        }
        // The dialog works on a copy. When openFor returns false the copy is dropped and the job
        // stays as it was; otherwise finishEdit gets the copy for the same row.
        TStartRecord edited = jobs_->record(row);
        if (trimFrm_->openFor(edited, *this)) {
            finishEdit(*jobs_, row, edited, *services_.prompter);
        }
    } catch (const ConversionError& error) {
        services_.prompter->error(error.message());
    }
}

void TForm1::stopBtnClick() {
    preview_->stopBtnClick();
}

void TForm1::afterDoneAction() {
    // The choice is read when the run is over, so a change made during the run counts. The box's
    // index is taken directly as an AfterDone value, so the items must stay in the order of that
    // enum.
    afterDone_->runEnded(static_cast<AfterDone>(ui->afterDoneBox->currentIndex()));
}

// A result of false makes main cancel the session's end. The argument says whether the session
// manager lets the program show a box.
bool TForm1::QueryEndSessionHandler(bool mayShowWarning) {
    return afterDone_->QueryEndSessionHandler(mayShowWarning);
}

void TForm1::stopPreview() {
    stopBtnClick();
}

void TForm1::helpBtnClick() {
    openHelpFile(folders_.ExeDir, *services_.prompter, *services_.urlOpener);
}

void TForm1::aboutBtnClick() {
    // Made at the first press and kept as a child of the window, which deletes it.
    if (aboutFrm_ == nullptr) {
        aboutFrm_ = new TaboutFrm(*services_.urlOpener, AboutLinks::configured(),
                                  folders_.ExeDir + QStringLiteral("/skin/about-banner.png"), this);
        aboutFrm_->setHelpAction([this] { helpBtnClick(); });
    }
    // Placed anew at each opening, since the window may have been dragged in the meantime.
    aboutFrm_->placeOn(*this);
    aboutFrm_->exec();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // A disabled button gives no click, so the press is caught here and becomes the offer to stop.
    // On an enabled button the press passes through and ends as an ordinary click.
    if (watched == ui->startButton && event->type() == QEvent::MouseButtonPress &&
        !ui->startButton->isEnabled()) {
        startButtonMouseDown();
        return true;
    }
    // The panel behind the list takes drops while the empty list is hidden.
    if (watched == ui->listPanel) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!droppedLocalFiles(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            // The alias folder is passed only here, at the drop; while the drag hovers, the check
            // above just asks whether it holds local files.
            const QStringList paths = droppedLocalFiles(drop->mimeData(), aliasFolder());
            if (!paths.isEmpty()) {
                drop->acceptProposedAction();
                filesDropped(paths);
                return true;
            }
        }
    }
    // Whatever was not handled goes on to its widget, including drags without a local file.
    return QWidget::eventFilter(watched, event);
}

void TForm1::restoreRequest() {
    // showNormal is called only for a minimized window, so one already on screen keeps its state.
    // raise() then changes the stacking, and activateWindow() asks for the keyboard as well.
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
    setFocus();
}

void TForm1::minBtnClick() {
    showMinimized();
}
