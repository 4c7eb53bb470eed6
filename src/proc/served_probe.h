#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

class ProbeServerClient;
class QSocketNotifier;

// One probe run by the probe server: a child of the server writes into a pipe of ours, and the
// server reports how the child ended. Made by ProbeServerClient::start().
class ServedProbe final : public QObject {
    Q_OBJECT

public:
    enum class End {
        Running,
        Exited,    // exitCode() is the child's exit code
        Signalled, // exitCode() is the number of the signal that ended it
        TimedOut,  // stopped by the server at the time limit
        Lost,      // the server went or refused the probe: nothing about the file is known
    };

    // A probe still running is stopped.
    ~ServedProbe() override;

    // All the text waiting now, decoded from UTF-8 without zero bytes; never blocks.
    QString readWaiting();

    // Asks the server to stop the child politely (SIGKILL after the grace period).
    void stop();

    End end() const { return end_; }
    int exitCode() const { return value_; }

    // Past the time limit and the grace period, a server that has not answered is taken for
    // hung after this much more.
    static constexpr int AnswerMarginMs = 3000;

signals:
    void outputReady();
    void ended();

private:
    friend class ProbeServerClient;
    ServedProbe(ProbeServerClient* client, quint32 id, int output, int timeLimitMs);

    void readPipe();
    void finish(End end, int value);
    // The client goes first: no more signals, nothing more to read.
    void abandon();
    void closeOutput();

    QPointer<ProbeServerClient> client_;
    quint32 id_;
    int output_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray waiting_;
    QStringDecoder decoder_{QStringDecoder::Utf8};
    QTimer answerLimit_;
    End end_ = End::Running;
    int value_ = 0;
    bool stopAsked_ = false;
};
