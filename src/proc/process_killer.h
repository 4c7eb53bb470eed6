#pragma once

#include <QString>

// Ends stray tools by program word. Behind an interface so tests never end real processes.
class ProcessKiller {
public:
    virtual ~ProcessKiller() = default;
    virtual bool killByName(const QString& exeName) = 0;
};

// The real one: ends the current user's processes running ExeDir's `Quodec` or `Vuplay`
// (politely, with a bounded wait); any other name ends nothing.
class SystemProcessKiller final : public ProcessKiller {
public:
    explicit SystemProcessKiller(QString exeDir);
    bool killByName(const QString& exeName) override;

private:
    QString exeDir_;
};
