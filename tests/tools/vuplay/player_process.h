#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vuplay_test {

// One run of the player, started by the test, with its --trace lines collected as they come.
// Whatever is still running at the end is killed: it is the test's own child.
class PlayerProcess final {
public:
    PlayerProcess() = default;
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    bool start(const QString& program, const QStringList& args,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    qint64 pid() const { return process_.processId(); }

    // Waits for the next standard-output line, after the last one this returned, that starts
    // with `prefix`. Empty when none came within the limit or the player ended first.
    QString waitForLine(const QString& prefix, int timeoutMs);
    // Every line so far that starts with `prefix`, read without waiting.
    QStringList linesStartingWith(const QString& prefix);

    // Waits until the player has ended; false when it still runs at the limit.
    bool waitForExit(int timeoutMs);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    bool exitedNormally() const { return process_.exitStatus() == QProcess::NormalExit; }
    int exitCode() const { return process_.exitCode(); }
    QString errorOutput();

private:
    void collect();

    QProcess process_;
    QByteArray partial_;
    QStringList lines_;
    int cursor_ = 0; // lines before this were returned by waitForLine already
    QByteArray errors_;
};

// The value after "key=" in a trace line, such as seconds in "frame seconds=1.240".
double traceValue(const QString& line, const QString& key);

} // namespace vuplay_test
