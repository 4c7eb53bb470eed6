/*
 * Ties one embedded player to its two buttons and a one-second timer. A start only launches the
 * player; the timer and the Pause button wait for the player's `shown` signal. From then on pause
 * and resume switch key, timer and buttons together, while failures end up as messages to the
 * user.
 */
#include "preview/player_control.h"

#include "platform/prompter.h"
#include "preview/embedded_player.h"
#include "proc/process_killer.h"
#include "proc/tool_names.h"

#include <QAbstractButton>
#include <QTimer>

namespace {

const QString PreviewFailedText = QStringLiteral("The preview cannot be shown: %1.");

} // namespace

PlayerControl::PlayerControl(const PlayerServices& services, QWidget& panel, int maxLooks,
                             QAbstractButton& playBtn, QAbstractButton& pauseBtn,
                             QTimer& positionTimer, QObject* parent)
    : QObject(parent)
    , services_(services)
    , playBtn_(playBtn)
    , pauseBtn_(pauseBtn)
    , positionTimer_(positionTimer)
    , player_(std::make_unique<EmbeddedPlayer>(*services.launcher, *services.playerWindows, panel,
                                               maxLooks)) {
    positionTimer_.setInterval(TickInterval);
    // Whole seconds are counted tick by tick: a coarse timer's slack would add up.
    positionTimer_.setTimerType(Qt::PreciseTimer);
    connect(&positionTimer_, &QTimer::timeout, this, &PlayerControl::tick);
    connect(player_.get(), &EmbeddedPlayer::shown, this, &PlayerControl::playerShown);
    connect(player_.get(), &EmbeddedPlayer::paused, this, &PlayerControl::paused);
    // Failures after a successful launch arrive here; a launch that fails at once is reported by
    // start itself.
    connect(player_.get(), &EmbeddedPlayer::notFound, this, [this](const QString& reason) {
        services_.prompter->message(PreviewFailedText.arg(reason));
    });
}

// Defined here, where EmbeddedPlayer is a complete type, as unique_ptr needs for deleting it.
PlayerControl::~PlayerControl() = default;

quint32 PlayerControl::window() const {
    return player_->window();
}

bool PlayerControl::searching() const {
    return player_->searching();
}

void PlayerControl::start(const ToolCommand& command) {
    // Must come before the launch: killing by name afterwards would hit the new player too.
    services_.killer->killByName(ToolName::Player);
    QString errorText;
    if (!player_->start(command, &errorText)) {
        services_.prompter->message(errorText);
    }
}

void PlayerControl::playerShown() {
    // Started only now, so the time spent looking for the window is not counted as playing.
    positionTimer_.start();
    showPauseButton();
    emit shown();
}

void PlayerControl::resume() {
    positionTimer_.start();
    // The same key as in pause, so the two calls have to take turns; showing one button at a time
    // keeps them in step.
    player_->sendPauseKey();
    showPauseButton();
}

void PlayerControl::pause() {
    player_->sendPauseKey();
    positionTimer_.stop();
    showPlayButton();
}

void PlayerControl::stop() {
    // Stopped first, so no further second is counted for a player that is on its way out.
    positionTimer_.stop();
    player_->quit();
}

void PlayerControl::showPlayButton() {
    pauseBtn_.setEnabled(false);
    pauseBtn_.hide();
    playBtn_.setEnabled(true);
    playBtn_.show();
}

void PlayerControl::showPauseButton() {
    playBtn_.setEnabled(false);
    playBtn_.hide();
    pauseBtn_.setEnabled(true);
    pauseBtn_.show();
}
