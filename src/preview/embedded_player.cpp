#include "preview/embedded_player.h"

#include "platform/player_windows.h"
#include "preview/child_launcher.h"
#include "preview/preview_commands.h"

#include <QFrame>
#include <QWidget>

namespace {

constexpr char PauseKey = 'p';
constexpr char QuitKey = 'q';

QList<quint32> idsOf(const QList<ForeignWindow>& windows) {
    QList<quint32> ids;
    for (const ForeignWindow& w : windows) {
        ids.append(w.id);
    }
    return ids;
}

} // namespace

EmbeddedPlayer::EmbeddedPlayer(ChildLauncher& launcher, PlayerWindows& windows, QWidget& panel,
                               int maxLooks, QObject* parent)
    : QObject(parent)
    , launcher_(launcher)
    , windows_(windows)
    , panel_(panel)
    , maxLooks_(maxLooks) {
    lookTimer_.setInterval(LookInterval);
    connect(&lookTimer_, &QTimer::timeout, this, &EmbeddedPlayer::look);
}

EmbeddedPlayer::~EmbeddedPlayer() {
    quit();
}

bool EmbeddedPlayer::start(const ToolCommand& command, QString* errorText) {
    quit();
    // Windows with the title that are there before the start belong to someone else.
    windowsBefore_ = idsOf(windows_.windowsTitled(PlayerWindowTitle));
    ChildRun* run = launcher_.start(command, errorText);
    if (run == nullptr) {
        return false;
    }
    run_ = run;
    lastLine_.clear();
    connect(run, &ChildRun::ended, this, [this, run] {
        if (run == run_) {
            lastLine_ = run->lastLine();
        }
    });
    connect(run, &ChildRun::lineRead, this, [this, run](const QString& line) {
        if (run != run_) {
            return;
        }
        if (const auto seconds = PausedAtSeconds(line)) {
            emit paused(*seconds);
        }
    });
    looksLeft_ = maxLooks_;
    lookTimer_.start();
    look();
    return true;
}

void EmbeddedPlayer::look() {
    if (!run_) {
        // The child ended before it showed a window.
        stopSearch();
        emit notFound(lastLine_.isEmpty()
                          ? QStringLiteral("the player ended at once")
                          : QStringLiteral("the player ended at once: %1").arg(lastLine_));
        return;
    }
    const quint32 found = ChoosePlayerWindow(windows_.windowsTitled(PlayerWindowTitle),
                                             run_->processId(), windowsBefore_);
    if (found == 0) {
        if (--looksLeft_ <= 0) {
            giveUp(QStringLiteral("the player's window did not appear"));
        }
        return;
    }
    stopSearch();
    auto* frame = qobject_cast<QFrame*>(&panel_);
    // An embedded window has no frame or caption to hide: it fills the panel's inside.
    const QRect place = frame != nullptr ? frame->contentsRect() : panel_.rect();
    QWidget* holder = windows_.embed(found, &panel_, place);
    if (holder == nullptr) {
        giveUp(QStringLiteral("the player's window could not be shown in the panel"));
        return;
    }
    holder_ = holder;
    // An empty holder would cover the panel once the player has gone.
    connect(run_, &ChildRun::ended, holder, &QObject::deleteLater);
    window_ = found;
    emit shown();
}

void EmbeddedPlayer::giveUp(const QString& reason) {
    // A player left without its panel would play on as a loose window that Stop cannot reach.
    stopSearch();
    if (run_) {
        run_->terminate();
    }
    run_.clear();
    emit notFound(reason);
}

void EmbeddedPlayer::stopSearch() {
    lookTimer_.stop();
    looksLeft_ = 0;
}

void EmbeddedPlayer::sendPauseKey() {
    if (window_ != 0) {
        windows_.sendKey(window_, PauseKey);
    }
}

void EmbeddedPlayer::quit() {
    if (window_ != 0) {
        windows_.sendKey(window_, QuitKey);
    } else if (run_) {
        // Still looked for, or never found: only a signal reaches it.
        run_->terminate();
    }
    stopSearch();
    window_ = 0;
    run_.clear();
}
