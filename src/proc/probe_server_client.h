#pragma once

#include "proc/tool_command.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QTimer>

#include <map>
#include <memory>

class QSocketNotifier;
class ServedProbe;
class ToolProcess;

// The application's side of the transcoder's probe server. The server is started, in the
// background, by the first probe asked for, and kept until this object goes (it is one of this
// instance's own children, so it also ends with the application). Until it says it is ready,
// probes are left to the caller, so nobody waits for it. The channel is a socket pair whose
// far end only the server inherits. A server that cannot be started, does not answer, or dies
// gives every probe in flight back as Lost, and the caller runs the transcoder itself.
class ProbeServerClient final : public QObject {
    Q_OBJECT

public:
    explicit ProbeServerClient(QString exeDir, QObject* parent = nullptr);
    // Closes the channel: the server kills its children and ends; it is reaped in the
    // background.
    ~ProbeServerClient() override;

    // Hands a probe of the transcoder to the server; `timeLimitMs` 0 means no limit. Null when
    // no server is ready now (one is started if none runs): the caller runs the transcoder
    // itself.
    std::unique_ptr<ServedProbe> start(const ToolCommand& command, int timeLimitMs);

    // Starts the server now if none runs, so that it is ready when probes come.
    void prepare();
    bool isReady() const { return ready_; }

    // The server's process while one runs (for the curious and for tests), else 0.
    qint64 serverProcessId() const;

    // How long a starting server has to say it is ready.
    static constexpr int HelloLimitMs = 5000;
    // A server that dies is started again for later probes, this many times in all.
    static constexpr int MaxStarts = 3;

private:
    friend class ServedProbe;

    bool launch();
    void readChannel();
    void onRecord(const std::string& record);
    // The server is of no more use: it is stopped, and every probe in flight is Lost.
    void drop();
    void stop(quint32 id);
    void forget(quint32 id);
    bool send(const std::string& record, int passedFd);

    QString exeDir_;
    std::unique_ptr<ToolProcess> process_;
    int channel_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer helloLimit_;
    bool ready_ = false;
    int starts_ = 0;
    quint32 lastId_ = 0;
    std::map<quint32, ServedProbe*> inFlight_; // owned by whoever started them
};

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
