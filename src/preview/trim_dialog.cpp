#include "preview/trim_dialog.h"

#include "ui_trim_dialog.h"

#include "platform/accessible_names.h"
#include "platform/prompter.h"
#include "preview/player_control.h"
#include "preview/preview_commands.h"
#include "preview/trim_times.h"
#include "proc/process_killer.h"
#include "proc/tool_names.h"
#include "records/conversion_error.h"
#include "records/start_record.h"
#include "records/time_text.h"

#include <QGuiApplication>
#include <QSignalBlocker>
#include <QStyle>

namespace {

constexpr int TrimLooks = 31; // about a second and a half of looks for the window
constexpr int TopBelowMainWindow = 94;

} // namespace

TtrimFrm::TtrimFrm(const TrimServices& services, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TtrimFrm>())
    , services_(services) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(445, 369);
    // The times fill most of their narrow fields: centred, they keep clear of both borders.
    for (QLineEdit* field :
         {static_cast<QLineEdit*>(ui->edit1), static_cast<QLineEdit*>(ui->edit2), ui->Edit3}) {
        field->setAlignment(Qt::AlignCenter);
    }
    setModal(true);
    // Return in a time field is OK, as in any dialog.
    ui->BitBtn3->setDefault(true);
    player_ = std::make_unique<PlayerControl>(services, *ui->playpanel, TrimLooks, *ui->playBtn,
                                              *ui->pauseBtn, TrimPositionTimer);

    // The dialog sits on the main window, whose look would otherwise reach it by name.
    QFont font;
    font.setFamilies(
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);
    setStyleSheet(QStringLiteral(
        "#GroupBox2, #GroupBox3 { background-color: #ffffff; }"
        "#Label1, #Label2, #Label3 { color: #000000; font-weight: bold; font-size: 11px; }"
        "#edit1, #edit2, #Edit3, #StaticText1 { color: #800080; font-weight: bold;"
        " font-size: 11px; padding: 0px; }"
        "#playpanel { background-color: #000000; }"));
    for (QLabel* label : {ui->Label1, ui->Label2, ui->Label3}) {
        label->ensurePolished();
        label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
    }
    for (QLineEdit* field :
         {static_cast<QLineEdit*>(ui->edit1), static_cast<QLineEdit*>(ui->edit2), ui->Edit3}) {
        field->setTextMargins(0, 0, 0, 0);
        field->setAlignment(Qt::AlignCenter);
    }
    QStyle* style = this->style();
    ui->playBtn->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
    ui->pauseBtn->setIcon(style->standardIcon(QStyle::SP_MediaPause));
    ui->startBtn->setIcon(style->standardIcon(QStyle::SP_MediaSkipBackward));
    ui->endBtn->setIcon(style->standardIcon(QStyle::SP_MediaSkipForward));
    for (QToolButton* button : {ui->playBtn, ui->pauseBtn, ui->startBtn, ui->endBtn}) {
        button->setIconSize(button->size() - QSize(10, 10));
    }
    ui->TrackBar1->setTickPosition(QSlider::TicksBelow);
    ui->TrackBar1->setTickInterval(ui->TrackBar1->maximum());
    ui->TrackBar1->setCursor(Qt::PointingHandCursor);
    ui->TrackBar1->setSelStart(0);
    ui->TrackBar1->setSelEnd(100);

    connect(player_.get(), &PlayerControl::tick, this, &TtrimFrm::TrimPositionTimerTick);
    connect(player_.get(), &PlayerControl::shown, this, &TtrimFrm::playerShown);
    connect(ui->edit1, &QLineEdit::textChanged, this, [this] { timeFieldChanged(ui->edit1); });
    connect(ui->edit2, &QLineEdit::textChanged, this, [this] { timeFieldChanged(ui->edit2); });
    connect(ui->TrackBar1, &QSlider::valueChanged, this,
            [this](int position) { ui->StaticText1->setText(SecondsToTimeText(position)); });
    connect(ui->startBtn, &QToolButton::clicked, this, &TtrimFrm::startBtnClick);
    connect(ui->endBtn, &QToolButton::clicked, this, &TtrimFrm::endBtnClick);
    connect(ui->resetBtn, &QPushButton::clicked, this, &TtrimFrm::resetBtnClick);
    connect(ui->playBtn, &QToolButton::clicked, this, &TtrimFrm::playBtnClick);
    connect(ui->pauseBtn, &QToolButton::clicked, this, &TtrimFrm::pauseBtnClick);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TtrimFrm::BitBtn3Click);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &TtrimFrm::BitBtn5Click);
    // Only a switch to or from another application counts as leaving or coming back: the
    // dialog's own message boxes and the player's window taking the focus do not.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &TtrimFrm::applicationStateChanged);
    giveAccessibleNames(*this);
}

TtrimFrm::~TtrimFrm() = default;

void TtrimFrm::load(const TStartRecord& record) {
    // Checked before the dialog shows: a job of unknown length cannot be trimmed.
    TimeTextToSeconds(record.SourceDuration.left(8));
    sourcePath = record.SourcePath;
    sourceLength = record.SourceDuration.left(8);
    jobStartTime = record.StartTime;
    jobDuration = record.Duration;
}

QPoint TtrimFrm::placementOn(const QRect& mainWindow) const {
    return {mainWindow.left() + (mainWindow.width() - width()) / 2,
            mainWindow.top() + TopBelowMainWindow};
}

bool TtrimFrm::openFor(TStartRecord& record, const QWidget& mainWindow) {
    load(record);
    move(placementOn(mainWindow.frameGeometry()));
    if (exec() != QDialog::Accepted) {
        return false;
    }
    record.StartTime = startTimeText();
    record.Duration = durationText();
    return true;
}

QString TtrimFrm::startTimeText() const {
    return ui->edit1->text();
}

QString TtrimFrm::durationText() const {
    return ui->Edit3->text();
}

quint32 TtrimFrm::playerWindow() const {
    return player_->window();
}

bool TtrimFrm::searchingWindow() const {
    return player_->searching();
}

void TtrimFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    active_ = true;
    FormActivate();
}

void TtrimFrm::applicationStateChanged(Qt::ApplicationState state) {
    // While the player's window is looked for, its appearing may move the focus about; once
    // embedded, the focus may rest in it, which is still inside the dialog.
    if (!isVisible() || player_->searching()) {
        return;
    }
    const bool active = state == Qt::ApplicationActive;
    if (!active && !services_.playerWindows->focusOutside(winId())) {
        return;
    }
    if (active == active_) {
        return;
    }
    active_ = active;
    if (active) {
        FormActivate();
    } else {
        FormDeactivate();
    }
}

void TtrimFrm::FormActivate() {
    try {
        ui->TrackBar1->setMaximum(TimeTextToSeconds(sourceLength));
        ui->TrackBar1->setTickInterval(qMax(1, ui->TrackBar1->maximum()));
        const int start = TimeTextToSeconds(jobStartTime);
        ui->TrackBar1->setSelStart(start);
        ui->edit1->setText(jobStartTime);
        ui->TrackBar1->setSelEnd(start + TimeTextToSeconds(jobDuration));
        ui->edit2->setText(SecondsToTimeText(start + TimeTextToSeconds(jobDuration)));
        ui->TrackBar1->setValue(0);
    } catch (const ConversionError& error) {
        services_.prompter->error(error.message());
    }
}

void TtrimFrm::FormDeactivate() {
    leave();
}

void TtrimFrm::timeFieldChanged(TimeEdit* field) {
    const QString clamped = ClampTimeFieldTens(field->text());
    if (clamped != field->text()) {
        const QSignalBlocker blocker(field);
        const int caret = field->cursorPosition();
        field->setText(clamped);
        field->setCursorPosition(caret);
    }
    bool accepted = false;
    int start = 0;
    int end = 0;
    // Only whole time texts are compared; anything else is refused like an end past the
    // source.
    if (IsTimeText(ui->edit1->text()) && IsTimeText(ui->edit2->text()) &&
        IsTimeText(sourceLength)) {
        start = TimeTextToSeconds(ui->edit1->text());
        end = TimeTextToSeconds(ui->edit2->text());
        const int changed = field == ui->edit1 ? start : end;
        accepted = start <= end && changed <= TimeTextToSeconds(sourceLength);
    }
    if (accepted) {
        ui->Edit3->setText(SecondsToTimeText(end - start));
        if (field == ui->edit1) {
            ui->TrackBar1->setSelStart(start);
        } else {
            ui->TrackBar1->setSelEnd(end);
        }
        return;
    }
    // A refused keystroke is taken back; a text the dialog wrote itself stays.
    if (field->isTyping()) {
        field->undoTyping();
        field->setFocus();
    }
}

void TtrimFrm::startBtnClick() {
    const int position = ui->TrackBar1->value();
    if (position < ui->TrackBar1->selEnd()) {
        ui->edit1->setText(SecondsToTimeText(position));
        ui->TrackBar1->setSelStart(position);
    }
}

void TtrimFrm::endBtnClick() {
    const int position = ui->TrackBar1->value();
    if (ui->TrackBar1->selStart() < position) {
        ui->edit2->setText(SecondsToTimeText(position));
        ui->TrackBar1->setSelEnd(position);
    }
}

void TtrimFrm::resetBtnClick() {
    ui->edit1->setText(QStringLiteral("00:00:00"));
    ui->edit2->setText(sourceLength);
    ui->Edit3->setText(sourceLength);
}

void TtrimFrm::playBtnClick() {
    if (player_->window() != 0 && ui->TrackBar1->value() == TrimPlayPosition) {
        player_->resume();
        return;
    }
    TrimPlayPosition = ui->TrackBar1->value();
    player_->start(PlayerCommand(TrimPlayPosition, sourcePath, TrailingBlank::Yes));
}

void TtrimFrm::playerShown() {
    // The player's window may have taken the keyboard focus on its way into the panel.
    activateWindow();
    ui->TrackBar1->setEnabled(true);
}

void TtrimFrm::pauseBtnClick() {
    player_->pause();
}

void TtrimFrm::TrimPositionTimerTick() {
    if (ui->TrackBar1->value() != TrimPlayPosition) {
        // The slider was moved since the last tick: a new player starts there.
        TrimPositionTimer.stop();
        playBtnClick();
        return;
    }
    ++TrimPlayPosition;
    if (TrimPlayPosition > ui->TrackBar1->maximum()) {
        player_->stop();
        player_->showPlayButton();
        ui->TrackBar1->setValue(ui->TrackBar1->selStart());
        ui->StaticText1->setText(SecondsToTimeText(ui->TrackBar1->selStart()));
        return;
    }
    ui->TrackBar1->setValue(TrimPlayPosition);
}

void TtrimFrm::leave() {
    // Our own player is told to quit; any other player goes by name, as before every start.
    player_->stop();
    services_.killer->killByName(ToolName::Player);
    player_->showPlayButton();
}

bool TtrimFrm::fieldsHoldARange() const {
    const QString start = ui->edit1->text();
    const QString end = ui->edit2->text();
    const QString length = ui->Edit3->text();
    if (!IsTimeText(start) || !IsTimeText(end) || !IsTimeText(length) ||
        !IsTimeText(sourceLength)) {
        return false;
    }
    const int from = TimeTextToSeconds(start);
    const int to = TimeTextToSeconds(end);
    return from <= to && to <= TimeTextToSeconds(sourceLength) &&
           TimeTextToSeconds(length) == to - from;
}

void TtrimFrm::BitBtn3Click() {
    leave();
    // The fields are checked once more: only a whole, consistent range is ever stored.
    if (!fieldsHoldARange()) {
        ui->edit1->setFocus();
        return;
    }
    accept();
}

void TtrimFrm::BitBtn5Click() {
    leave();
    QDialog::reject();
}

void TtrimFrm::reject() {
    // Escape and the title bar's close button end the dialog as Cancel does.
    BitBtn5Click();
}
