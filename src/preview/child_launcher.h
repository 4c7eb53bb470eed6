#pragma once

#include "proc/tool_command.h"

#include <QObject>
#include <QString>

// One started child whose output nobody reads: a player or a snapshot writer.
class ChildRun : public QObject {
    Q_OBJECT

public:
    virtual qint64 processId() const = 0;
    virtual bool isRunning() const = 0;
    // Asks the child to end (SIGTERM, then SIGKILL after a grace period); used only for a
    // player whose window was never found, since a found one is told with its quit key.
    virtual void terminate() = 0;
    // The last line the child printed, blanks trimmed: why a player ended at once.
    virtual QString lastLine() const { return {}; }

signals:
    // A whole line the child printed, blanks trimmed, as it comes (empty lines are left out).
    void lineRead(const QString& line);
    // The child has ended and been reaped. The run deletes itself soon after.
    void ended();
};

// Starts the tools of the preview and the trim dialog. Tests use a fake.
class ChildLauncher {
public:
    virtual ~ChildLauncher() = default;
    // The started child, or null with the system's error text in `errorText`. The run belongs
    // to the launcher: it is deleted once the child has ended, or at the application's end.
    virtual ChildRun* start(const ToolCommand& command, QString* errorText) = 0;
};

// The real one: `ExeDir/<program>`; its output is read as it comes, so no pipe ever fills,
// and only the last line is kept.
class ToolChildLauncher final : public ChildLauncher {
public:
    explicit ToolChildLauncher(QString exeDir);
    ChildRun* start(const ToolCommand& command, QString* errorText) override;

private:
    QString exeDir_;
};
