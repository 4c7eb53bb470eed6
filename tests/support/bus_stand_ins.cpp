/*
 * Plays the login manager and the notification service on a given bus, so that code under test can
 * call them without touching the real machine. Both objects live in a worker thread with a bus
 * connection of their own, and their slots run there when a D-Bus call arrives. They write what
 * they were asked into a shared State, which the test reads through BusStandIns under the same
 * mutex. Signals take the opposite way: the test asks for one, and the worker thread emits it.
 */
#include "bus_stand_ins.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QSet>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// Shared by BusStandIns and both bus objects through a shared_ptr. Calls arrive in the worker
// thread while the test reads from its own, so the accessors and slots take the mutex first.
struct BusStandIns::State {
    mutable QMutex mutex;
    // Grows with each Inhibit and never shrinks, so it also lists locks that were released. Entry
    // i belongs to entry i of lockReadEnds.
    std::vector<Lock> locks;
    std::vector<int> lockReadEnds; // the read end of a pipe whose write end is the lock
    std::vector<PowerCall> calls;
    // Methods that answer with an error. Such a call is still recorded.
    QSet<QString> refused;
    QMap<QString, QString> canAnswers; // "CanSuspend" -> "na"; "yes" when not set
    QString watchedFile;
    std::vector<Notification> notifications;
};

namespace {

// QDBusContext supplies sendErrorReply, which works only while a D-Bus call is being handled. The
// class info exports the slots under the interface name that clients of the login manager call.
class StandInLogind final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit StandInLogind(std::shared_ptr<BusStandIns::State> state)
        : state_(std::move(state)) {}

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        int ends[2];
        // Close-on-exec keeps the ends out of programs started meanwhile; an inherited write end
        // would make a released lock look held.
        if (pipe2(ends, O_CLOEXEC) != 0) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("no pipe"));
            return {};
        }
        // The caller gets the write end; the lock lasts until every copy of it is closed.
        QDBusUnixFileDescriptor lock(ends[1]);
        // QDBusUnixFileDescriptor made its own duplicate. If this one stayed open, the read end
        // would never report that the caller let go.
        close(ends[1]);
        QMutexLocker locker(&state_->mutex);
        state_->locks.push_back({what, who, why, mode});
        state_->lockReadEnds.push_back(ends[0]);
        return lock;
    }
    void PowerOff(bool interactive) { power(QStringLiteral("PowerOff"), interactive); }
    void Hibernate(bool interactive) { power(QStringLiteral("Hibernate"), interactive); }
    void Suspend(bool interactive) { power(QStringLiteral("Suspend"), interactive); }
    QString CanPowerOff() { return can(QStringLiteral("CanPowerOff")); }
    QString CanHibernate() { return can(QStringLiteral("CanHibernate")); }
    QString CanSuspend() { return can(QStringLiteral("CanSuspend")); }

Q_SIGNALS:
    void PrepareForSleep(bool start);
    void PrepareForShutdown(bool start);

private:
    // A method without a set answer gets "yes", so a test names only those that should differ.
    QString can(const QString& method) {
        QMutexLocker locker(&state_->mutex);
        return state_->canAnswers.value(method, QStringLiteral("yes"));
    }
    void power(const QString& method, bool interactive) {
        QMutexLocker locker(&state_->mutex);
        // Looked up during the call, so a test can tell whether the file was there at the moment
        // the power action was requested, not just afterwards.
        const bool exists =
            !state_->watchedFile.isEmpty() && QFileInfo::exists(state_->watchedFile);
        // Recorded before the refusal is checked, so a refused attempt can be counted too.
        state_->calls.push_back({method, interactive, exists});
        if (state_->refused.contains(method)) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.SleepVerbNotSupported"),
                           QStringLiteral("Sleep verb not supported"));
        }
    }

    std::shared_ptr<BusStandIns::State> state_;
};

class StandInNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit StandInNotifications(std::shared_ptr<BusStandIns::State> state)
        : state_(std::move(state)) {}

public Q_SLOTS:
    uint Notify(const QString& appName, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
        QMutexLocker locker(&state_->mutex);
        // Ids start at 1, as zero is not a valid notification id. Counting and adding happen under
        // one lock, so no two notifications share an id.
        const uint id = static_cast<uint>(state_->notifications.size()) + 1;
        state_->notifications.push_back({id, appName, icon, summary, body, actions, hints});
        return id;
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    std::shared_ptr<BusStandIns::State> state_;
};

// Qt keeps bus connections by name, so each instance needs a name of its own.
int connectionCount = 0;

} // namespace

// The order matters: the thread must be running before the blocking call, which waits for its
// event loop. When the constructor returns, ready_ is settled and both services can be reached, or
// ready_ is false.
BusStandIns::BusStandIns(const QString& busAddress)
    : state_(std::make_shared<State>())
    , connectionName_(QStringLiteral("stand-ins-%1").arg(++connectionCount)) {
    host_ = new QObject;
    host_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        host_,
        [this, busAddress] {
            QDBusConnection bus = QDBusConnection::connectToBus(busAddress, connectionName_);
            // Created inside the worker thread, so the objects belong to it and their slots run
            // there.
            logind_ = new StandInLogind(state_);
            notifications_ = new StandInNotifications(state_);
            const auto exported =
                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
            // Stops at the first step that fails. Each object is registered before its service
            // name, so a client that sees the name also finds the object behind it.
            ready_ =
                bus.isConnected() &&
                bus.registerObject(QStringLiteral("/org/freedesktop/login1"), logind_, exported) &&
                bus.registerService(QStringLiteral("org.freedesktop.login1")) &&
                bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), notifications_,
                                   exported) &&
                bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
        },
        Qt::BlockingQueuedConnection);
}

// Takes everything down in the thread that owns it, and waits for that. The connection goes first,
// so no further call can reach an object that is being deleted.
BusStandIns::~BusStandIns() {
    QMetaObject::invokeMethod(
        host_,
        [this] {
            QDBusConnection::disconnectFromBus(connectionName_);
            delete logind_;
            delete notifications_;
            delete host_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    // The thread has ended, so no new lock can be added and the mutex is not needed.
    for (int fd : state_->lockReadEnds) {
        close(fd);
    }
}

void BusStandIns::answerCan(const QString& method, const QString& answer) {
    QMutexLocker locker(&state_->mutex);
    state_->canAnswers[method] = answer;
}

void BusStandIns::refuse(const QString& method, bool refused) {
    QMutexLocker locker(&state_->mutex);
    if (refused) {
        state_->refused.insert(method);
    } else {
        state_->refused.remove(method);
    }
}

void BusStandIns::watchFile(const QString& path) {
    QMutexLocker locker(&state_->mutex);
    state_->watchedFile = path;
}

std::vector<BusStandIns::Lock> BusStandIns::locks() const {
    QMutexLocker locker(&state_->mutex);
    return state_->locks;
}

// Counts the locks whose write end is still open somewhere. After three Inhibit calls and one
// release, locks() has three entries and this returns 2.
int BusStandIns::heldLocks() const {
    QMutexLocker locker(&state_->mutex);
    int held = 0;
    for (int fd : state_->lockReadEnds) {
        // A closed write end is reported as a hang-up even though only POLLIN is asked for. The
        // timeout of zero makes poll answer at once, and a result of 0 means the lock is still
        // held.
        pollfd watch{fd, POLLIN, 0};
        // Nobody writes to a lock: the only news is that its last write end was closed.
        if (poll(&watch, 1, 0) == 0) {
            ++held;
        }
    }
    return held;
}

std::vector<BusStandIns::PowerCall> BusStandIns::powerCalls() const {
    QMutexLocker locker(&state_->mutex);
    return state_->calls;
}

// The signal is emitted in the worker thread, where the object lives. Called from another thread,
// this only queues it and returns, so a test has to wait for the signal to arrive.
void BusStandIns::announceSleep() {
    auto* logind = static_cast<StandInLogind*>(logind_);
    QMetaObject::invokeMethod(logind, [logind] { emit logind->PrepareForSleep(true); });
}

void BusStandIns::announceShutdown() {
    auto* logind = static_cast<StandInLogind*>(logind_);
    QMetaObject::invokeMethod(logind, [logind] { emit logind->PrepareForShutdown(true); });
}

std::vector<BusStandIns::Notification> BusStandIns::notifications() const {
    QMutexLocker locker(&state_->mutex);
    return state_->notifications;
}

// Id and key are captured by value, because the lambda may run after this call has returned. The
// id is the one that Notify gave out.
void BusStandIns::invokeAction(uint id, const QString& key) {
    auto* service = static_cast<StandInNotifications*>(notifications_);
    QMetaObject::invokeMethod(service,
                              [service, id, key] { emit service->ActionInvoked(id, key); });
}

#include "bus_stand_ins.moc"
