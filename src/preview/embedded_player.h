#pragma once

#include "proc/tool_command.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class ChildLauncher;
class ChildRun;
class PlayerWindows;
class QWidget;

// One panel's player: starts it, looks for its window without blocking the window (a look
// every 50 ms, up to a limit), shows the window inside the panel, sends it the pause and quit
// keys. Each start is its own child; an ended child is reaped and its window holder removed.
class EmbeddedPlayer final : public QObject {
    Q_OBJECT

public:
    static constexpr int LookInterval = 50; // ms

    EmbeddedPlayer(ChildLauncher& launcher, PlayerWindows& windows, QWidget& panel, int maxLooks,
                   QObject* parent = nullptr);
    ~EmbeddedPlayer() override;

    // Ends a player of this panel still about, starts a new one and begins the search. False,
    // with the system's error text, when the child could not be started.
    bool start(const ToolCommand& command, QString* errorText);

    // The embedded window, 0 while none is shown.
    quint32 window() const { return window_; }
    bool searching() const { return lookTimer_.isActive(); }

    void sendPauseKey();
    // Quit key to the shown window; a player whose window is still being looked for is
    // asked to end instead. Afterwards no window is shown (the holder goes when the child ends).
    void quit();

signals:
    // The window was found and now shows inside the panel.
    void shown();
    // No window to show: the player ended at once, or its window never came or could not be
    // embedded (that player is then ended). `reason` says which, for the user.
    void notFound(const QString& reason);
    // The player says it paused with the picture of this time in the source on screen.
    void paused(double seconds);

private:
    void look();
    void stopSearch();
    void giveUp(const QString& reason);

    ChildLauncher& launcher_;
    PlayerWindows& windows_;
    QWidget& panel_;
    const int maxLooks_;
    int looksLeft_ = 0;
    QTimer lookTimer_;
    QPointer<ChildRun> run_;
    QList<quint32> windowsBefore_;
    quint32 window_ = 0;
    QString lastLine_; // what the last player printed before it ended
    QPointer<QWidget> holder_;
};
