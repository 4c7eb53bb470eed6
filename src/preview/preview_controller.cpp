#include "preview/preview_controller.h"

#include "dest/destination_check.h"
#include "dest/folder_opener.h"
#include "platform/prompter.h"
#include "preview/child_launcher.h"
#include "preview/player_control.h"
#include "preview/preview_commands.h"
#include "records/conversion_error.h"
#include "records/job_commands.h"
#include "records/job_list_model.h"
#include "records/start_record.h"
#include "records/time_text.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <utility>

#include <cmath>

namespace {

constexpr int PreviewLooks = 41; // about two seconds of looks for the window
constexpr int TipOffset = 16;    // the time tip stands this far left of the pointer
constexpr int NoticeMs = 6000;   // how long a snapshot's notice stays
constexpr int NoticeGap = 6;     // between the preview's buttons and the notice

const QString NoPreviewCaption = QStringLiteral("Preview the source file");
const QString NoPreviewTime = QStringLiteral("00:00:00 / 00:00:00");
const QString SelectFirstText = QStringLiteral("First select a file in the filelist!");
const QString SnapshotSavedText = QStringLiteral("Snapshot saved: %1");
const QString SnapshotThereText = QStringLiteral("Snapshot not taken: %1 is there already");
const QString SnapshotFailedText = QStringLiteral("Snapshot not saved: %1");
const QString SourceGoneText =
    QStringLiteral("%1 cannot be played: the file is not there any more (moved, renamed or "
                   "deleted).");

QString folderPart(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

PreviewController::PreviewController(const PreviewControls& controls,
                                     const PreviewServices& services, JobListModel& jobs,
                                     QItemSelectionModel& selection)
    : ui_(controls)
    , services_(services)
    , jobs_(jobs)
    , selection_(selection)
    , player_(std::make_unique<PlayerControl>(services, *controls.playpanel, PreviewLooks,
                                              *controls.previewBtn, *controls.pauseBtn,
                                              PositionTimer)) {
    connect(player_.get(), &PlayerControl::tick, this, &PreviewController::PositionTimerTick);
    connect(player_.get(), &PlayerControl::shown, this, &PreviewController::playerShown);
    connect(ui_.TrackBar1, &QSlider::valueChanged, this, &PreviewController::TrackBar1Change);
    ui_.TrackBar1->setRange(0, 100);
    ui_.TrackBar1->setPageStep(10);
    ui_.TrackBar1->setSingleStep(10);
    ui_.TrackBar1->setTickPosition(QSlider::NoTicks);
    ui_.TrackBar1->setCursor(Qt::PointingHandCursor);
    // The tip follows the pointer also while no button is held.
    ui_.TrackBar1->setMouseTracking(true);
    ui_.TrackBar1->installEventFilter(this);
    connect(player_.get(), &PlayerControl::paused, this, &PreviewController::playerPaused);

    // Under the preview's buttons, as wide as the panel.
    notice_ = new QLabel(ui_.playpanel->parentWidget());
    notice_->setObjectName(QStringLiteral("snapshotNotice"));
    // In the look of the time under the panel, white to stand apart from it.
    notice_->setFont(ui_.pretimeLabel->font());
    notice_->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent;"));
    notice_->setGeometry(ui_.playpanel->x(), ui_.stopBtn->geometry().bottom() + NoticeGap,
                         ui_.playpanel->width(), notice_->fontMetrics().height() + 4);
    notice_->hide();
    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(NoticeMs);
    connect(&noticeTimer_, &QTimer::timeout, notice_, &QWidget::hide);
}

PreviewController::~PreviewController() = default;

template <typename Handler>
void PreviewController::guarded(Handler handler) {
    try {
        handler();
    } catch (const ConversionError& error) {
        services_.prompter->error(error.message());
    }
}

quint32 PreviewController::playerWindow() const {
    return player_->window();
}

bool PreviewController::searchingWindow() const {
    return player_->searching();
}

void PreviewController::previewBtnClick() {
    guarded([this] {
        if (player_->window() != 0) {
            pausedAt_.reset();
            sinceTick_.restart();
            player_->resume();
            return;
        }
        startPlayer();
    });
}

void PreviewController::startPlayer() {
    if (targetJobs(jobs_, selection_).empty()) {
        services_.prompter->message(SelectFirstText);
        return;
    }
    ui_.listEdit->hide();
    ui_.TrackBar1->setEnabled(true);
    const TStartRecord& record = std::as_const(jobs_).record(firstSelectedRow(jobs_, selection_));
    ui_.previewBtn->setEnabled(true);
    // The player would only fail to find it, and the window would wait for nothing.
    if (!QFileInfo(record.SourcePath).isFile()) {
        services_.prompter->message(SourceGoneText.arg(record.SourcePath));
        return;
    }

    PreviewLength = TimeTextToSeconds(record.SourceDuration);
    PreviewLengthText = record.SourceDuration;
    PreviewSource = record.SourcePath;
    ui_.videoNamelabel->setText(ShortVideoName(QFileInfo(PreviewSource).fileName()));
    ui_.videoNamelabel->setToolTip(PreviewSource);
    ui_.pretimeLabel->setText(QStringLiteral("00:00:00 / ") + PreviewLengthText);
    // The position stays: it is the start second (a smaller maximum pulls it down).
    ui_.TrackBar1->setMinimum(0);
    ui_.TrackBar1->setMaximum(PreviewLength);
    ui_.TrackBar1->setEnabled(true);

    const ToolCommand command = PlayerCommand(ui_.TrackBar1->value(), PreviewSource);
    PreviewPosition = ui_.TrackBar1->value();
    player_->start(command);
    // The search goes on without holding the window; `playerShown` finishes the start.
}

void PreviewController::playerShown() {
    pausedAt_.reset();
    sinceTick_.restart();
    ui_.stopBtn->setEnabled(true);
}

void PreviewController::pauseBtnClick() {
    pauseEstimate_ = shownSeconds();
    pausedAt_.reset();
    player_->pause();
}

void PreviewController::playerPaused(double seconds) {
    // A word that comes after the player plays on again is no longer true.
    if (player_->window() != 0 && !PositionTimer.isActive()) {
        pausedAt_ = seconds;
    }
}

double PreviewController::shownSeconds() const {
    if (player_->window() == 0) {
        return PreviewPosition;
    }
    if (!PositionTimer.isActive()) {
        return pausedAt_.value_or(pauseEstimate_);
    }
    constexpr qint64 Tenth = 100; // ms
    const qint64 tenths = sinceTick_.isValid() ? qMin<qint64>(sinceTick_.elapsed() / Tenth, 9) : 0;
    return PreviewPosition + static_cast<double>(tenths) / 10;
}

void PreviewController::stopBtnClick() {
    PositionTimer.stop();
    ui_.TrackBar1->setValue(0);
    PreviewPosition = 0;
    player_->stop();
    player_->showPlayButton();
    ui_.stopBtn->setEnabled(false);
    if (firstSelectedRow(jobs_, selection_) < 0) {
        ui_.videoNamelabel->setText(NoPreviewCaption);
    }
}

void PreviewController::PositionTimerTick() {
    sinceTick_.restart();
    ++PreviewPosition;
    if (PreviewPosition <= PreviewLength) {
        ui_.TrackBar1->setValue(PreviewPosition);
        showTime(PreviewPosition);
        return;
    }
    // Past the length: playback is over.
    player_->stop();
    player_->showPlayButton();
    ui_.stopBtn->setEnabled(false);
    ui_.TrackBar1->setValue(0);
    ui_.pretimeLabel->setText(QStringLiteral("00:00:00 / ") + PreviewLengthText);
}

std::optional<double> PreviewController::positionFor(const QString& sourcePath) const {
    if (sourcePath.isEmpty() || sourcePath != PreviewSource) {
        return std::nullopt;
    }
    return player_->window() != 0 ? shownSeconds() : ui_.TrackBar1->value();
}

void PreviewController::showTime(int position) {
    ui_.pretimeLabel->setText(SecondsToTimeText(position) + QStringLiteral(" / ") +
                              PreviewLengthText);
}

void PreviewController::TrackBar1Change(int position) {
    showTime(position);
}

void PreviewController::TrackBar1MouseDown() {
    ui_.moveEdit->show();
}

void PreviewController::TrackBar1MouseMove(int x) {
    ui_.moveEdit->move(ui_.TrackBar1->x() + x - TipOffset, ui_.moveEdit->y());
    ui_.moveEdit->setText(SecondsToTimeText(ui_.TrackBar1->value()));
}

void PreviewController::TrackBar1MouseUp() {
    guarded([this] {
        // The old player goes now: the new start may stop early (no row selected, a length
        // that is not a time), and nothing else would end the old one then.
        player_->stop();
        previewBtnClick();
        ui_.moveEdit->hide();
        showTime(ui_.TrackBar1->value());
    });
}

bool PreviewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != ui_.TrackBar1) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        TrackBar1MouseDown();
        break;
    case QEvent::MouseMove:
        TrackBar1MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint().x());
        break;
    case QEvent::MouseButtonRelease:
        // The bar takes its new position first; the release handler starts from there.
        static_cast<QObject*>(ui_.TrackBar1)->event(event);
        TrackBar1MouseUp();
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void PreviewController::rowPressed(const TStartRecord& record) {
    stopBtnClick();
    ui_.TrackBar1->setEnabled(true);
    ui_.previewBtn->setEnabled(true);
    PreviewLength = TimeTextToSeconds(record.SourceDuration);
    PreviewLengthText = record.SourceDuration;
    PreviewSource = record.SourcePath;
    ui_.videoNamelabel->setText(ShortVideoName(QFileInfo(record.SourcePath).fileName()));
    ui_.videoNamelabel->setToolTip(record.SourcePath);
    ui_.pretimeLabel->setText(QStringLiteral("00:00:00 / ") + record.SourceDuration);
    ui_.TrackBar1->setMinimum(0);
    ui_.TrackBar1->setMaximum(PreviewLength);
    ui_.TrackBar1->setEnabled(true);
    ui_.TrackBar1->setValue(0);
}

void PreviewController::listCleared() {
    PreviewSource.clear();
    PreviewLength = 0;
    ui_.videoNamelabel->setText(NoPreviewCaption);
    ui_.videoNamelabel->setToolTip(QString());
    ui_.TrackBar1->setValue(0);
    ui_.TrackBar1->setEnabled(false);
    ui_.pretimeLabel->setText(NoPreviewTime);
    ui_.previewBtn->setEnabled(false);
    ui_.previewBtn->show();
    ui_.pauseBtn->setEnabled(false);
    ui_.pauseBtn->hide();
    ui_.stopBtn->setEnabled(false);
    player_->stop();
}

void PreviewController::closing() {
    player_->stop();
}

void PreviewController::takeAsCover(const QString& sourcePath, const QString& snapshotPath) {
    // The latest snapshot of a source is the cover of every job of it still in the list.
    for (int row = 0; row < jobs_.rowCount(); ++row) {
        TStartRecord& record = jobs_.record(row);
        if (record.SourcePath == sourcePath && record.CoverPicture != snapshotPath) {
            record.CoverPicture = snapshotPath;
            jobs_.recordChanged(row); // its hint, and the saved list
        }
    }
}

void PreviewController::snapshotBtnClick() {
    if (player_->window() == 0 || SnapshotFolder.isEmpty() || !QFileInfo(SnapshotFolder).isDir()) {
        return;
    }
    const double seconds = shownSeconds();
    const QString target =
        SnapshotPath(SnapshotFolder, PreviewSource, static_cast<int>(std::floor(seconds)));
    // The transcoder would refuse it all the same; this way the user hears why.
    if (QFileInfo::exists(target)) {
        showNotice(SnapshotThereText.arg(QFileInfo(target).fileName()), target);
        return;
    }
    QString errorText;
    // Nobody waits for the writer; it is reaped when it ends, and then the notice says how
    // it went. Without an overwrite switch a second writer of the same bitmap fails and
    // leaves the first whole.
    ChildRun* run = services_.launcher->start(
        SnapshotCommand(PreviewSource, seconds, SnapshotFolder), &errorText);
    if (run == nullptr) {
        services_.prompter->message(errorText);
        return;
    }
    connect(run, &ChildRun::ended, this, [this, run, target, source = PreviewSource] {
        if (QFileInfo(target).isFile()) {
            takeAsCover(source, target);
            showNotice(SnapshotSavedText.arg(QFileInfo(target).fileName()), target);
        } else {
            const QString why = run->lastLine();
            showNotice(SnapshotFailedText.arg(why.isEmpty() ? QFileInfo(target).fileName() : why),
                       target);
        }
    });
}

void PreviewController::showNotice(const QString& text, const QString& path) {
    notice_->setText(
        notice_->fontMetrics().elidedText(text, Qt::ElideMiddle, notice_->width() - 2));
    notice_->setToolTip(path);
    notice_->show();
    notice_->raise();
    noticeTimer_.start();
}

void PreviewController::openFolder(const QString& folder) {
    if (!services_.folderOpener->openFolder(folder)) {
        services_.prompter->message(NoFileManagerText.arg(folder));
    }
}

void PreviewController::shotDirButtonClick() {
    const int row = firstSelectedRow(jobs_, selection_);
    if (row < 0) {
        const QString text = ui_.pathdir->text();
        // An empty text names no folder (not the user's data folder it would resolve to).
        if (!text.isEmpty() && namesExistingFolder(text, services_.userDataDir)) {
            openFolder(resolveDestination(text, services_.userDataDir));
        } else {
            services_.prompter->message(text + QStringLiteral(" : is not valid!"));
        }
        return;
    }
    const QString outputPath = std::as_const(jobs_).record(row).OutputPath;
    SnapshotFolder = folderPart(outputPath);
    if (QFileInfo(SnapshotFolder).isDir()) {
        openFolder(SnapshotFolder);
    } else {
        services_.prompter->message(QStringLiteral("Destination path  ") + SnapshotFolder +
                                    QStringLiteral(" : is not valid!"));
    }
}
