#include "preview/child_launcher.h"

#include "proc/tool_process.h"

#include <QCoreApplication>

#include <csignal>
#include <memory>

namespace {

class ToolChildRun final : public ChildRun {
public:
    explicit ToolChildRun(std::unique_ptr<ToolProcess> process)
        : process_(std::move(process)) {
        connect(process_.get(), &ToolProcess::ended, this, [this] {
            emit ended();
            deleteLater();
        });
    }

    qint64 processId() const override { return process_->processId(); }
    bool isRunning() const override { return process_->isRunning(); }
    void terminate() override {
        // The child is not reaped while it runs, so its id cannot belong to anyone else yet.
        if (process_->isRunning() && process_->processId() > 0) {
            ::kill(static_cast<pid_t>(process_->processId()), SIGTERM);
        }
    }

private:
    std::unique_ptr<ToolProcess> process_;
};

} // namespace

ToolChildLauncher::ToolChildLauncher(QString exeDir)
    : exeDir_(std::move(exeDir)) {}

ChildRun* ToolChildLauncher::start(const ToolCommand& command, QString* errorText) {
    auto process = std::make_unique<ToolProcess>(exeDir_, ToolProcess::Output::Discarded);
    if (!process->start(command, errorText)) {
        return nullptr;
    }
    // Owned by the application object: a child still running at the very end is reaped there.
    auto* run = new ToolChildRun(std::move(process));
    run->setParent(QCoreApplication::instance());
    return run;
}
