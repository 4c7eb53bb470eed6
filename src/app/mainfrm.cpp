#include "app/mainfrm.h"

#include "ui_mainfrm.h"

#include "jobs/conversion_error.h"
#include "jobs/job_commands.h"
#include "jobs/job_list_model.h"
#include "jobs/time_text.h"
#include "platform/prompter.h"
#include "proc/process_killer.h"
#include "proc/tool_names.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainterPath>
#include <QRegion>
#include <QStyle>
#include <QWindow>

namespace {

constexpr int CornerEllipse = 15;
const QString NoPreviewCaption = QStringLiteral("Preview the source file");
const QString NoPreviewTime = QStringLiteral("00:00:00 / 00:00:00");
const QString CloseWhileConvertingQuestion =
    QStringLiteral("The current conversion will fail if you exit Movaro now.\r\n\r\nDo you want "
                   "to continue?");

// A long file name shows its first 4 and last 8 characters around "...".
QString shortVideoName(const QString& name) {
    constexpr int MaxShown = 22;
    if (name.size() <= MaxShown) {
        return name;
    }
    return name.left(4) + QStringLiteral("...") + name.right(8);
}

} // namespace

TForm1::TForm1(const MainWindowServices& services, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , services_(services)
    , jobs_(std::make_unique<JobListModel>())
    , selection_(std::make_unique<QItemSelectionModel>(jobs_.get())) {
    ui->setupUi(this);
    setUpWindow();
    ui->listview->setJobModel(jobs_.get());
    ui->listview->setSelectionModel(selection_.get());
    connectControls();
    setUpFolders();
}

TForm1::~TForm1() {
    // Children still running when the window goes are ended by name, player first.
    services_.killer->killByName(ToolName::Player);
    services_.killer->killByName(ToolName::Transcoder);
}

void TForm1::setUpWindow() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(795, 562);
    move(249, 113);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, width(), height()), CornerEllipse / 2.0,
                           CornerEllipse / 2.0);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));

    QStyle* style = this->style();
    ui->minBtn->setIcon(style->standardIcon(QStyle::SP_TitleBarMinButton));
    ui->closeBtn->setIcon(style->standardIcon(QStyle::SP_TitleBarCloseButton));
    ui->addButton->setEnabled(true);
    ui->appLabel->setVisible(true);
    // The captions sit inside their buttons and in front of the picture.
    for (QLabel* label : {ui->addLabel, ui->trimLabel, ui->cropLabel, ui->effectLabel,
                          ui->aboutLabel, ui->helpLabel}) {
        label->move(20, 42);
        label->raise();
    }
    ui->suiImagePanel1->installEventFilter(this);

    // The name editor lives in the list and is placed by code when a row's name is edited.
    listEdit = new QLineEdit(ui->listview);
    listEdit->setObjectName(QStringLiteral("listEdit"));
    listEdit->setText(QStringLiteral(" "));
    listEdit->hide();
}

void TForm1::setUpFolders() {
    const FolderChainResult chain = buildFolderChain(
        services_.home, [this](const QString& text) { services_.prompter->message(text); });
    if (!chain.usable) {
        startupFailed_ = true;
        return;
    }
    folders_ = makeWorkingFolders(services_.exeDir, services_.home, chain);
    ui->pathdir->setText(folders_.DefaultDestination);
}

void TForm1::connectControls() {
    connect(ui->closeBtn, &QToolButton::clicked, this, &TForm1::closeBtnClick);
    connect(ui->minBtn, &QToolButton::clicked, this, &TForm1::minBtnClick);
    connect(ui->mUpBtn, &QPushButton::clicked, this, &TForm1::mUpBtnClick);
    connect(ui->mDownBtn, &QPushButton::clicked, this, &TForm1::mDownBtnClick);
    connect(ui->delBtn, &QPushButton::clicked, this, &TForm1::delBtnClick);
    connect(ui->clearBtn, &QPushButton::clicked, this, &TForm1::clearBtnClick);
    connect(ui->listview, &JobListView::mouseDown, this, &TForm1::listviewMouseDown);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->suiImagePanel1 && event->type() == QEvent::MouseButtonPress) {
        suiImagePanel1MouseDown();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::restoreRequest() {
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
    setFocus();
}

void TForm1::suiImagePanel1MouseDown() {
    // The window has no frame: the window manager moves it while the button is held.
    if (QWindow* window = windowHandle()) {
        window->startSystemMove();
    }
}

void TForm1::minBtnClick() {
    showMinimized();
}

void TForm1::closeBtnClick() {
    if (!JobDone) {
        if (!services_.prompter->confirm(CloseWhileConvertingQuestion)) {
            return;
        }
        services_.killer->killByName(ToolName::Transcoder);
        JobDone = true;
    }
    stopEmbeddedPlayer();
    services_.killer->killByName(ToolName::Transcoder);
    services_.killer->killByName(ToolName::Player);
    // Other instances under the application's name end too; this process is spared, so
    // the orderly close below still saves the history.
    services_.killer->killByName(ToolName::Application);
    closing_ = true;
    close();
    QApplication::quit();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    // A close asked by the system takes the same road as the close button.
    event->ignore();
    closeBtnClick();
}

void TForm1::mUpBtnClick() {
    moveSelectedRow(true);
}

void TForm1::mDownBtnClick() {
    moveSelectedRow(false);
}

void TForm1::moveSelectedRow(bool up) {
    ui->listview->setUpdatesEnabled(false);
    const int row =
        ::moveSelectedRow(*jobs_, *selection_, up ? MoveDirection::Up : MoveDirection::Down);
    ui->listview->setUpdatesEnabled(true);
    if (row < 0) {
        return;
    }
    ui->listview->setFocus();
    ui->listview->scrollTo(jobs_->index(row, 0));
}

void TForm1::delBtnClick() {
    removeSelectedRows(*jobs_, *selection_);
    resetPreviewSide();
    if (jobs_->rowCount() == 0) {
        listEmptied();
    }
    stopEmbeddedPlayer();
}

void TForm1::clearBtnClick() {
    jobs_->clear();
    listEmptied();
    resetPreviewSide();
    stopEmbeddedPlayer();
}

void TForm1::listEmptied() {
    ui->startButton->setEnabled(false);
    ui->trimBtn->setEnabled(false);
    ui->CropBtn->setEnabled(false);
    ui->effectBtn->setEnabled(false);
    ui->listview->hide();
}

void TForm1::resetPreviewSide() {
    PreviewSource.clear();
    PreviewLength = 0;
    ui->videoNamelabel->setText(NoPreviewCaption);
    ui->videoNamelabel->setToolTip(QString());
    ui->TrackBar1->setValue(0);
    ui->TrackBar1->setEnabled(false);
    ui->pretimeLabel->setText(NoPreviewTime);
    ui->previewBtn->setEnabled(false);
    ui->previewBtn->show();
    ui->pauseBtn->setEnabled(false);
    ui->pauseBtn->hide();
    ui->stopBtn->setEnabled(false);
}

void TForm1::stopEmbeddedPlayer() {
    // The embedded player arrives with the preview; until then nothing plays.
}

void TForm1::listviewMouseDown(Qt::MouseButton, const QPoint& viewportPos) {
    const int row = ui->listview->rowAt(viewportPos);
    if (row < 0) {
        listEdit->hide();
        ui->videoNamelabel->setText(NoPreviewCaption);
        return;
    }
    try {
        rowPressed(row);
    } catch (const ConversionError& error) {
        services_.prompter->error(error.message());
    }
}

void TForm1::rowPressed(int row) {
    listEdit->hide();
    ui->stopBtn->click();
    ui->TrackBar1->setEnabled(true);
    ui->previewBtn->setEnabled(true);

    const TStartRecord& record = jobs_->record(row);
    PreviewLength = TimeTextToSeconds(record.SourceDuration);
    PreviewLengthText = record.SourceDuration;
    PreviewSource = record.SourcePath;

    const QString name = QFileInfo(record.SourcePath).fileName();
    ui->videoNamelabel->setText(shortVideoName(name));
    ui->videoNamelabel->setToolTip(record.SourcePath);
    ui->pretimeLabel->setText(QStringLiteral("00:00:00 / ") + record.SourceDuration);

    const QString outputPath = record.OutputPath;
    ui->pathdir->setText(outputPath.left(outputPath.lastIndexOf(QLatin1Char('/')) + 1));
    SnapshotFolder = ui->pathdir->text();
    ui->TrackBar1->setMinimum(0);
    ui->TrackBar1->setMaximum(PreviewLength);
    ui->TrackBar1->setEnabled(true);
    ui->TrackBar1->setValue(0);
}
