#pragma once

#include <QObject>

#include <memory>

class ChildLauncher;
class EmbeddedPlayer;
class PlayerWindows;
class ProcessKiller;
class Prompter;
class QAbstractButton;
class QTimer;
class QWidget;
struct ToolCommand;

// What a player's controls work with.
struct PlayerServices {
    Prompter* prompter = nullptr;
    ProcessKiller* killer = nullptr;
    ChildLauncher* launcher = nullptr;
    PlayerWindows* playerWindows = nullptr;
};

// One player in a panel with its Play and Pause buttons, which take turns on one spot, and
// its position count: the main window's preview and the trim dialog each have one. The
// position is counted by the owner, one second per tick, never asked of the player.
class PlayerControl final : public QObject {
    Q_OBJECT

public:
    static constexpr int TickInterval = 1000; // ms, one counted second

    // The owner keeps the count's timer, whose state is part of its own; the control sets it
    // up and runs it.
    PlayerControl(const PlayerServices& services, QWidget& panel, int maxLooks,
                  QAbstractButton& playBtn, QAbstractButton& pauseBtn, QTimer& positionTimer,
                  QObject* parent = nullptr);
    ~PlayerControl() override;

    // Any player goes by name, then a new one starts with the command and its window is
    // looked for without holding the window; `shown` follows when it is found. A start that
    // fails, or a window that never comes, is told to the user.
    void start(const ToolCommand& command);
    // A paused player plays on: the count runs again and Pause stands in place of Play.
    void resume();
    // The player pauses: the count stops and Play stands in place of Pause.
    void pause();
    // The count stops and the player is told to quit; the buttons stay as they are.
    void stop();
    void showPlayButton();
    void showPauseButton();

    // The embedded window, 0 while none is shown.
    quint32 window() const;
    bool searching() const;

signals:
    // A second of playing has passed.
    void tick();
    // The player's window shows in the panel: the count runs and Pause is shown.
    void shown();
    // The player paused with the picture of this time in the source on screen.
    void paused(double seconds);

private:
    void playerShown();

    PlayerServices services_;
    QAbstractButton& playBtn_;
    QAbstractButton& pauseBtn_;
    QTimer& positionTimer_;
    std::unique_ptr<EmbeddedPlayer> player_;
};
