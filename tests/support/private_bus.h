#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A dbus-daemon of the test's own, listening below a temporary folder, so no test ever talks
// to the machine's system or session bus. Ended (by its own process id) when destroyed.
class PrivateBus final {
public:
    PrivateBus();
    ~PrivateBus();

    // Empty when the daemon could not be started.
    QString address() const { return address_; }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};
