#include "preview/child_launcher.h"

#include "proc/tool_process.h"

#include <QCoreApplication>

#include <QRegularExpression>

#include <memory>

namespace {

class ToolChildRun final : public ChildRun {
public:
    explicit ToolChildRun(std::unique_ptr<ToolProcess> process)
        : process_(std::move(process)) {
        connect(process_.get(), &ToolProcess::outputReady, this, &ToolChildRun::read);
        connect(process_.get(), &ToolProcess::ended, this, [this] {
            read();
            // The last line may have come without its end.
            take(pending_);
            pending_.clear();
            emit ended();
            deleteLater();
        });
    }

    qint64 processId() const override { return process_->processId(); }
    bool isRunning() const override { return process_->isRunning(); }
    void terminate() override { process_->stop(); }
    QString lastLine() const override { return lastLine_; }

private:
    void read() {
        pending_ += process_->readWaiting();
        static const QRegularExpression lineEnd(QStringLiteral("[\\r\\n]"));
        qsizetype end = 0;
        while ((end = pending_.indexOf(lineEnd)) >= 0) {
            take(pending_.left(end));
            pending_.remove(0, end + 1);
        }
        // A child that prints without ever ending a line keeps only the tail of it.
        if (pending_.size() > MaxLineChars) {
            pending_ = pending_.right(MaxLineChars);
        }
    }

    void take(const QString& text) {
        const QString line = text.trimmed();
        if (line.isEmpty()) {
            return;
        }
        lastLine_ = line.left(MaxLineChars);
        emit lineRead(lastLine_);
    }

    static constexpr qsizetype MaxLineChars = 500;
    std::unique_ptr<ToolProcess> process_;
    QString pending_; // the start of a line whose end has not come yet
    QString lastLine_;
};

} // namespace

ToolChildLauncher::ToolChildLauncher(QString exeDir)
    : exeDir_(std::move(exeDir)) {}

ChildRun* ToolChildLauncher::start(const ToolCommand& command, QString* errorText) {
    auto process = std::make_unique<ToolProcess>(exeDir_);
    if (!process->start(command, errorText)) {
        return nullptr;
    }
    // Owned by the application object: a child still running at the very end is reaped there.
    auto* run = new ToolChildRun(std::move(process));
    run->setParent(QCoreApplication::instance());
    return run;
}
