#include "proc/tool_process.h"
#include "proc/own_children.h"

#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

ToolProcess::ToolProcess(QString exeDir, Output output, QObject* parent)
    : QObject(parent)
    , exeDir_(std::move(exeDir)) {
    if (output == Output::Captured) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
    } else {
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
    }
    // The tools never read their input: give them an empty one, never a terminal.
    process_.setStandardInputFile(QProcess::nullDevice());
    connect(&process_, &QProcess::readyRead, this, &ToolProcess::outputReady);
    connect(&process_, &QProcess::finished, this, &ToolProcess::onFinished);
    killTimer_.setSingleShot(true);
    connect(&killTimer_, &QTimer::timeout, this, [this] {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
        }
    });
}

ToolProcess::~ToolProcess() {
    if (process_.state() != QProcess::NotRunning) {
        // Only reached when the application itself goes with a child still running (callers
        // stop or retire theirs): reap it, so no child is left behind or a zombie.
        process_.kill();
        process_.waitForFinished(3000);
    }
    OwnChildren::remove(pid_);
}

void ToolProcess::stop() {
    if (stopping_ || process_.state() == QProcess::NotRunning) {
        return;
    }
    stopping_ = true;
    process_.terminate();
    killTimer_.start(StopGraceMs);
}

bool ToolProcess::start(const ToolCommand& command, QString* errorText) {
    const QString program = QDir(exeDir_).filePath(command.program);
    process_.setProgram(program);
    process_.setArguments(command.arguments);
    // No tool outlives the application: if it dies (a crash, SIGKILL), each child gets SIGTERM
    // and cleans up as when it is stopped. Runs in the child between fork and exec.
    const pid_t parent = ::getpid();
    const int passed = passedFd_;
    const int passedAs = passedAs_;
    process_.setChildProcessModifier([parent, passed, passedAs] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        // dup2 leaves the copy open across exec; a descriptor already in place keeps its own
        // close-on-exec flag, which is cleared instead.
        if (passed >= 0 &&
            (passed == passedAs ? ::fcntl(passedAs, F_SETFD, 0) : ::dup2(passed, passedAs)) < 0) {
            ::_exit(127);
        }
    });
    process_.start(QIODevice::ReadOnly);
    if (!process_.waitForStarted(-1)) {
        if (errorText != nullptr) {
            *errorText = process_.errorString();
        }
        ended_ = true;
        return false;
    }
    pid_ = static_cast<pid_t>(process_.processId());
    OwnChildren::add(command.program, pid_);
    return true;
}

QString ToolProcess::readWaiting() {
    if (process_.state() == QProcess::Running) {
        // Picks up what the child wrote since the event loop last looked, without waiting.
        process_.waitForReadyRead(0);
    }
    const QByteArray bytes = process_.readAll();
    if (bytes.isEmpty()) {
        return {};
    }
    QString text = decoder_.decode(bytes);
    // A zero byte would end the text for any reader that treats it as a C string; drop it
    // and keep what follows.
    text.remove(QChar(0));
    return text;
}

bool ToolProcess::isDrained() {
    if (!ended_ && process_.state() != QProcess::NotRunning) {
        process_.waitForFinished(0);
    }
    return ended_ && process_.bytesAvailable() == 0;
}

bool ToolProcess::isRunning() const {
    return process_.state() != QProcess::NotRunning;
}

qint64 ToolProcess::processId() const {
    return process_.processId();
}

void ToolProcess::retire(std::unique_ptr<ToolProcess> process) {
    if (!process) {
        return;
    }
    ToolProcess* raw = process.release();
    // The application object owns it meanwhile, so a child still running at the very end is
    // reaped too.
    raw->setParent(QCoreApplication::instance());
    if (!raw->isRunning()) {
        raw->deleteLater();
        return;
    }
    connect(raw, &ToolProcess::ended, raw, &QObject::deleteLater);
    // Nobody reads a retired child any more; drop what it writes so its pipe never fills.
    connect(&raw->process_, &QProcess::readyRead, raw, [raw] { raw->process_.readAll(); });
}

void ToolProcess::stopAndRetire(std::unique_ptr<ToolProcess> process, std::function<void()> gone) {
    if (!process) {
        return;
    }
    if (gone) {
        if (process->isRunning()) {
            connect(process.get(), &ToolProcess::ended, QCoreApplication::instance(),
                    [gone = std::move(gone)] { gone(); });
        } else {
            gone();
        }
    }
    process->stop();
    retire(std::move(process));
}

void ToolProcess::onFinished(int exitCode, QProcess::ExitStatus status) {
    killTimer_.stop();
    OwnChildren::remove(pid_);
    ended_ = true;
    exitCode_ = exitCode;
    crashed_ = status == QProcess::CrashExit;
    emit ended(exitCode_, crashed_);
}
