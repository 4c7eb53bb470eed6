#pragma once

#include <QString>

// Ends tools by executable name. Behind an interface so tests never end real processes.
class ProcessKiller {
public:
    virtual ~ProcessKiller() = default;
    virtual bool killByName(const QString& exeName) = 0;
};

// The real one, over the process list of the system.
class SystemProcessKiller final : public ProcessKiller {
public:
    bool killByName(const QString& exeName) override;
};
