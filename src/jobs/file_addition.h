#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ProbeServerClient;
class SourceProbe;
struct ProbeOutcome;

// Adding a list of files: their probes run side by side, a few at a time, and each file is
// handed over in the order given as soon as it and every file before it have been probed.
// Never blocks: files that arrive meanwhile join the list.
class FileAddition final : public QObject {
    Q_OBJECT

public:
    using Accept = std::function<void(const QString& path, const ProbeOutcome& outcome)>;

    // `parallel` below 1 means one probe per processor core.
    FileAddition(QString exeDir, QString dummyPath, Accept accept, int parallel = 0,
                 QObject* parent = nullptr);
    ~FileAddition() override;

    // Starts the probes and returns at once; `finished` follows when every file has been
    // handed over or the adding was cancelled.
    void start(const QStringList& paths);
    // More files while the adding runs: they join its end, in the order given, and are
    // probed as slots free up. False once the adding has finished or been cancelled.
    bool append(const QStringList& paths);
    // Stops the running probes; files not handed over yet are dropped. Rows already added
    // stay.
    void cancel();

    bool isFinished() const { return finished_; }
    bool isCancelled() const { return cancelled_; }
    int parallel() const { return parallel_; }
    void setProbeTimeLimit(int ms) { probeTimeLimitMs_ = ms; }
    // Probes through this server where it can (see SourceProbe); set before start().
    void setProbeServer(ProbeServerClient* server) { server_ = server; }

signals:
    // The first file not handed over yet: the one the user is waiting for.
    void probing(int index, int total, const QString& path);
    void finished();

private:
    void launchMore();
    void probeDone();
    void handOver();
    void finish();

    QString exeDir_;
    QString dummyPath_;
    Accept accept_;
    int parallel_;
    int probeTimeLimitMs_;
    ProbeServerClient* server_ = nullptr;
    QStringList paths_;
    std::vector<std::unique_ptr<SourceProbe>> probes_; // one per file, until handed over
    int launched_ = 0;
    int running_ = 0;
    int handedOver_ = 0;
    bool handingOver_ = false;
    bool again_ = false;
    bool cancelled_ = false;
    bool finished_ = false;
};
