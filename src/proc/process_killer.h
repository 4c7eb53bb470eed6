#pragma once

#include <QString>

// Ends tools by program word. Behind an interface so tests never end real processes.
class ProcessKiller {
public:
    virtual ~ProcessKiller() = default;
    virtual bool killByName(const QString& exeName) = 0;
};

// The real one: ends this instance's own running `Quodec` or `Vuplay` children (SIGTERM now,
// SIGKILL after 2 s, without waiting); any other name ends nothing, and no process of another
// instance or program is ever touched.
class SystemProcessKiller final : public ProcessKiller {
public:
    bool killByName(const QString& exeName) override;
};
