#pragma once

#include <QObject>
#include <QString>

#include <memory>

class ProbeServerClient;
class ServedProbe;
class ToolProcess;

// How a probe's transcoder ended, and what it printed.
struct ProbeOutcome {
    enum class End {
        Finished,   // ended on its own with exit code 0, or with a non-zero code after output
        NotStarted, // the transcoder could not be started
        Crashed,    // ended by a signal
        Silent,     // ended with a non-zero code without a word
        TimedOut,   // still running at the time limit; it was stopped
        Cancelled,  // stopped because the user cancelled the adding
    };
    End end = End::Finished;
    QString output;
    int exitCode = 0;
    QString startError; // the system's text when the transcoder could not be started
};

// One probe of a source file: the transcoder runs a tiny conversion of it, its output is
// read while it runs (so no amount of it can stall the tool), and a probe that does not end
// within the time limit is stopped. Never blocks. With a probe server, the server's child
// runs the transcoder; when the server cannot be had, or is lost before the probe ends, the
// transcoder is started for this probe alone, with the same outcomes.
class SourceProbe final : public QObject {
    Q_OBJECT

public:
    SourceProbe(QString exeDir, QString sourcePath, QString dummyPath, QObject* parent = nullptr);
    ~SourceProbe() override;

    // Probes through this server where it can; without one the transcoder is started for each
    // probe. Set before start().
    void setServer(ProbeServerClient* server) { server_ = server; }

    // Starts the transcoder; `done` follows, also when it could not be started.
    void start();
    // Stops a running probe politely; its outcome is Cancelled.
    void cancel();

    bool isDone() const { return done_; }
    const ProbeOutcome& outcome() const { return outcome_; }
    const QString& sourcePath() const { return sourcePath_; }

    static constexpr int TimeLimitMs = 10000;
    void setTimeLimit(int ms) { timeLimitMs_ = ms; }

signals:
    void done();

private:
    void startProcess();
    void stopWith(ProbeOutcome::End end);
    void onServedEnded();
    void onEnded(int exitCode, bool crashed);
    void finish();

    QString exeDir_;
    QString sourcePath_;
    QString dummyPath_;
    ProbeServerClient* server_ = nullptr;
    std::unique_ptr<ServedProbe> served_;
    std::unique_ptr<ToolProcess> process_;
    ProbeOutcome outcome_;
    int timeLimitMs_ = TimeLimitMs;
    bool stopped_ = false;
    bool done_ = false;
};
