/*
 * Replaces the player process and its window with objects a test can inspect and steer. A launcher
 * whose `windows` pointer is set adds a window entry with the run's pid for each successful Vuplay
 * start, and a later windowsTitled() returns it. A run goes on until finish() is called or the
 * launcher is destroyed, so the test decides when a child is gone.
 */
#pragma once

#include "platform/player_windows.h"
#include "preview/child_launcher.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <vector>

// A child that runs until the test ends it.
class FakeRun final : public ChildRun {
public:
    explicit FakeRun(qint64 pid)
        : pid_(pid) {}
    qint64 processId() const override { return pid_; }
    bool isRunning() const override { return running_; }
    // Notes the request and nothing more: the run still counts as running until the test calls
    // finish().
    void terminate() override { terminated = true; }
    QString lastLine() const override { return lastLineText; }
    void finish() {
        running_ = false;
        emit ended();
        // Deferred, so slots of ended() can still use the object; afterwards the launcher's
        // QPointer reads null.
        deleteLater();
    }
    bool terminated = false;
    QString lastLineText;

private:
    qint64 pid_;
    bool running_ = true;
};

// Records each started command; the player's window appears at once unless told otherwise.
class FakeWindows;
class FakeLauncher final : public ChildLauncher {
public:
    ~FakeLauncher() override {
        // A finished run that is already deleted reads null here, and deleting null does nothing.
        for (const auto& run : runs) {
            delete run.data();
        }
    }
    ChildRun* start(const ToolCommand& command, QString* errorText) override;

    QStringList texts() const {
        QStringList result;
        for (const auto& c : commands) {
            result << c.text;
        }
        return result;
    }

    FakeWindows* windows = nullptr;
    QString failure; // non-empty: the start fails with this text
    std::vector<ToolCommand> commands;
    std::vector<QPointer<FakeRun>> runs;
};

class FakeWindows final : public PlayerWindows {
public:
    QList<ForeignWindow> windowsTitled(const QString&) override {
        ++looks;
        return present;
    }
    QWidget* embed(quint32 window, QWidget* panel, const QRect& place) override {
        auto* holder = new QWidget(panel);
        holder->setGeometry(place);
        embedded << window;
        places << place;
        return holder;
    }
    void sendKey(quint32 window, char letter) override { keys.push_back({window, letter}); }
    bool focusOutside(quintptr) override { return true; }

    QString keyLetters() const {
        QString letters;
        for (const auto& k : keys) {
            letters += QLatin1Char(k.second);
        }
        return letters;
    }

    bool playerWindowAppears = true;
    int looks = 0;
    QList<ForeignWindow> present;
    QList<quint32> embedded;
    QList<QRect> places;
    std::vector<std::pair<quint32, char>> keys;
};

inline ChildRun* FakeLauncher::start(const ToolCommand& command, QString* errorText) {
    commands.push_back(command);
    // The command is already recorded, so a refused start counts in `commands` but adds no run.
    if (!failure.isEmpty()) {
        *errorText = failure;
        return nullptr;
    }
    // The first run gets pid 1000 and window 6000, the second 1001 and 6001.
    const qint64 pid = 1000 + static_cast<qint64>(runs.size());
    auto* run = new FakeRun(pid);
    runs.push_back(run);
    if (windows != nullptr && windows->playerWindowAppears &&
        command.program == QStringLiteral("Vuplay")) {
        windows->present.append({static_cast<quint32>(pid + 5000), pid});
    }
    return run;
}
