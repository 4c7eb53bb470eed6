#pragma once

#include "platform/power_service.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

#include <vector>

// Power management through systemd-logind on the given bus (the system bus in the
// application, a private bus in tests). Without the bus or the service the locks are simply
// not granted and every request fails; no call ever waits longer than a few seconds, and none
// asks the user for a password.
class LogindPower final : public PowerService {
    Q_OBJECT

public:
    explicit LogindPower(QDBusConnection bus, QObject* parent = nullptr);
    ~LogindPower() override;

    void inhibit(const QString& sleepReason, const QString& shutdownReason) override;
    void release() override;
    bool inhibiting() const override { return inhibiting_; }
    bool request(Request what) override;
    void checkAvailability() override;

    // Locks granted and held now (each one a file descriptor logind watches).
    int heldLocks() const { return static_cast<int>(locks_.size()); }

private Q_SLOTS:
    void onPrepare(bool start);

private:
    void takeLock(const QString& what, const QString& why);

    QDBusConnection bus_;
    bool inhibiting_ = false;
    // Bumped by every release, so a lock granted after its release is dropped on arrival.
    int generation_ = 0;
    std::vector<QDBusUnixFileDescriptor> locks_;
};
