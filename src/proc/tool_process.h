#pragma once

#include "proc/tool_command.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QTimer>

#include <sys/types.h>

#include <functional>
#include <memory>

// One child process of a tool, started from ExeDir by its program word. Each child has its
// own output channel (standard output and standard error merged), so a late line of one job
// never mixes into the next one's output.
class ToolProcess final : public QObject {
    Q_OBJECT

public:
    enum class Output { Captured, Discarded };

    explicit ToolProcess(QString exeDir, Output output = Output::Captured,
                         QObject* parent = nullptr);
    ~ToolProcess() override;

    // Starts `ExeDir/<program>` with the command's arguments and returns at once. On failure
    // returns false and puts the system's error text into `errorText`.
    bool start(const ToolCommand& command, QString* errorText = nullptr);

    // Before start(): the child gets this instance's descriptor `fd` as its descriptor
    // `childFd` (all other descriptors of ours are closed on exec as always).
    void passDescriptor(int fd, int childFd) {
        passedFd_ = fd;
        passedAs_ = childFd;
    }

    // All the text waiting now, decoded from UTF-8; empty when nothing waits. Never blocks.
    QString readWaiting();

    // True once the child has ended (reaped) and nothing is left to read.
    bool isDrained();
    bool hasEnded() const { return ended_; }
    bool isRunning() const;
    int exitCode() const { return exitCode_; }
    bool crashed() const { return crashed_; }
    qint64 processId() const;
    // The child's process id as started, kept after it has ended (0 before a start).
    pid_t startedPid() const { return pid_; }

    // Ends the child politely and returns at once: SIGTERM now (both tools then stop cleanly
    // and remove what they had started to write), SIGKILL when it is still there after
    // StopGraceMs. `ended` follows once the child has gone. Nothing happens when it has
    // already ended; a second call does not restart the grace period.
    void stop();
    bool isStopping() const { return stopping_; }

    // How long a child has between SIGTERM and SIGKILL.
    static constexpr int StopGraceMs = 2000;

    // Hands a child over to be reaped whenever it ends: a running child is left running, and
    // its object deletes itself after the child has ended.
    static void retire(std::unique_ptr<ToolProcess> process);

    // Ends a child politely (stop()) and reaps it; `gone` runs after it has ended.
    static void stopAndRetire(std::unique_ptr<ToolProcess> process,
                              std::function<void()> gone = {});

signals:
    void outputReady();
    void ended(int exitCode, bool crashed);

private:
    void onFinished(int exitCode, QProcess::ExitStatus status);

    QString exeDir_;
    QProcess process_;
    QStringDecoder decoder_{QStringDecoder::Utf8};
    QTimer killTimer_;
    bool stopping_ = false;
    bool ended_ = false;
    bool crashed_ = false;
    int exitCode_ = -1;
    pid_t pid_ = 0; // kept past the end, to be forgotten by the list of own children
    int passedFd_ = -1;
    int passedAs_ = -1;
};
