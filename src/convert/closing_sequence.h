#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Leaving the window, one step after another, each started by the end of the one before, so
// the window's thread never waits: a run under way is stopped (each transcoder gets its grace
// and its unfinished file goes), an adding is cancelled, every tool left is asked to end, and
// `closed` follows once none of this instance's tools is left or their grace is over.
class ClosingSequence final : public QObject {
    Q_OBJECT

public:
    enum class State { Open, StoppingRun, StoppingAdd, EndingTools, Closed };

    struct Steps {
        std::function<bool()> runUnderWay;
        std::function<void()> stopRun; // runEnded() follows, perhaps at once
        std::function<bool()> addUnderWay;
        std::function<void()> cancelAdd; // addEnded() follows, perhaps at once
        std::function<void()> endTools;  // asks every tool to go and returns at once
        std::function<bool()> toolsLeft;
    };

    explicit ClosingSequence(Steps steps, QObject* parent = nullptr);

    // Starts leaving; nothing happens once it has started.
    void begin();
    void runEnded();
    void addEnded();

    State state() const { return state_; }
    bool hasBegun() const { return state_ != State::Open; }

    // SIGTERM to SIGKILL is 2 s; the rest is for the last child to be reaped.
    static constexpr int ToolsGraceMs = 2500;
    static constexpr int LookEveryMs = 20;

signals:
    void closed();

private:
    void stopAdd();
    void endTools();
    void lookForTools();
    void close();

    Steps steps_;
    State state_ = State::Open;
    QTimer look_;
    QDeadlineTimer toolsDeadline_;
};
