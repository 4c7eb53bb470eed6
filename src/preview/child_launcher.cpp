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
        const QString text = process_->readWaiting();
        const QStringList lines =
            text.split(QRegularExpression(QStringLiteral("[\\r\\n]")), Qt::SkipEmptyParts);
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            if (!line->trimmed().isEmpty()) {
                // A line cut by the end of a read is rare and only ever shown as a reason.
                lastLine_ = line->trimmed().left(MaxLineChars);
                return;
            }
        }
    }

    static constexpr qsizetype MaxLineChars = 500;
    std::unique_ptr<ToolProcess> process_;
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
