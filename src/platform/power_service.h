#pragma once

#include <QObject>
#include <QString>

// The system's power management as the application uses it: locks that hold off sleep and
// shutdown while a job converts, the three power requests of the after-done step, and the
// news that a sleep or a shutdown is going ahead. One implementation per backend; tests
// use a private bus with a stand-in service.
class PowerService : public QObject {
    Q_OBJECT

public:
    enum class Request { PowerOff, Hibernate, Suspend };
    Q_ENUM(Request)

    using QObject::QObject;

    // Holds off sleep and shutdown, each with the reason the desktop shows a user who asks
    // for it, until release(). A second call while held changes nothing.
    virtual void inhibit(const QString& sleepReason, const QString& shutdownReason) = 0;
    // Lets sleep and shutdown go ahead again; harmless when nothing is held.
    virtual void release() = 0;
    // True from inhibit() to release(), whether or not the system granted the locks.
    virtual bool inhibiting() const = 0;
    // Asks the system to power off, hibernate or suspend without asking the user for a
    // password; true when the system accepted the request.
    virtual bool request(Request what) = 0;
    // Asks which of the three requests the system would carry out; `availability` follows
    // for each of them, at once or later.
    virtual void checkAvailability() = 0;

signals:
    // `reason` says why the request is not available; empty when it is (or may be).
    void availability(PowerService::Request what, const QString& reason);
    // The system announced that it is about to sleep or shut down.
    void goingDown();
};

// Why no request is available where no power management service answers.
inline const QString NoServiceReason =
    QStringLiteral("no power management service (systemd-logind) answers on this machine");

// No power management at all: nothing is held off and every request fails.
class AbsentPower final : public PowerService {
public:
    using PowerService::PowerService;

    void inhibit(const QString&, const QString&) override { held_ = true; }
    void release() override { held_ = false; }
    bool inhibiting() const override { return held_; }
    bool request(Request) override { return false; }
    void checkAvailability() override {
        for (const Request what : {Request::PowerOff, Request::Hibernate, Request::Suspend}) {
            emit availability(what, NoServiceReason);
        }
    }

private:
    bool held_ = false;
};
