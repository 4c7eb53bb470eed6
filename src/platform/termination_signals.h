#pragma once

#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

// SIGTERM (log-out, shutdown, kill), SIGINT and SIGHUP, brought into the event loop: the
// handler only writes the signal's number into a pipe, and the loop reads it and emits
// received(), so the application can close in order instead of dying where it stands.
// One object at a time; its destruction puts the earlier handlers back.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe could not be made; the signals then keep their earlier handlers.
    bool isWatching() const { return notifier_ != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_[3] = {};
};
