/*
 * Talks to systemd-logind over D-Bus: holds locks against sleep and shutdown, asks for power off,
 * hibernate or suspend, and turns logind's two prepare signals into goingDown(). inhibit() asks
 * for two locks without waiting, and their replies put file descriptors into locks_ unless
 * release() has come in between. request() blocks until the reply or the timeout, while
 * checkAvailability() answers through the availability signal.
 */
#include "platform/logind_power.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString Service = QStringLiteral("org.freedesktop.login1");
const QString Path = QStringLiteral("/org/freedesktop/login1");
const QString Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString Who = QStringLiteral("Movaro");

// Long enough for a busy logind, short enough that the window never seems to hang.
constexpr int CallTimeoutMs = 5000;

QDBusMessage managerCall(const QString& method) {
    return QDBusMessage::createMethodCall(Service, Path, Manager, method);
}

} // namespace

LogindPower::LogindPower(QDBusConnection bus, QObject* parent)
    : PowerService(parent)
    , bus_(std::move(bus)) {
    if (bus_.isConnected()) {
        // Both signals carry one bool, so one slot serves them.
        for (const char* signal : {"PrepareForSleep", "PrepareForShutdown"}) {
            bus_.connect(Service, Path, Manager, QString::fromLatin1(signal), this,
                         SLOT(onPrepare(bool)));
        }
    }
}

LogindPower::~LogindPower() = default;

void LogindPower::inhibit(const QString& sleepReason, const QString& shutdownReason) {
    if (inhibiting_) {
        return;
    }
    // Set before any lock is granted, since the replies check it; it stays set even when logind
    // refuses both.
    inhibiting_ = true;
    takeLock(QStringLiteral("sleep"), sleepReason);
    takeLock(QStringLiteral("shutdown"), shutdownReason);
}

void LogindPower::takeLock(const QString& what, const QString& why) {
    if (!bus_.isConnected()) {
        return;
    }
    QDBusMessage call = managerCall(QStringLiteral("Inhibit"));
    // The mode "block" holds the action off for as long as the lock is open, where "delay" would
    // only postpone it for a short time.
    call << what << Who << why << QStringLiteral("block");
    // Asked without waiting: the job starts at once, and the lock follows within moments.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, CallTimeoutMs), this);
    // Ties a reply to its own inhibit(). After inhibit, release and inhibit again, inhibiting_ is
    // true once more, yet a late reply from the first round carries 0 against a generation_ of 1
    // and is not kept.
    const int generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                finished->deleteLater();
                // A lock that arrives after its release closes as the reply goes.
                if (reply.isValid() && inhibiting_ && generation == generation_) {
                    locks_.push_back(reply.value());
                }
            });
}

void LogindPower::release() {
    inhibiting_ = false;
    ++generation_;
    // Closing our descriptors is what ends the locks.
    locks_.clear();
}

bool LogindPower::request(Request what) {
    if (!bus_.isConnected()) {
        return false;
    }
    QString method;
    switch (what) {
    case Request::PowerOff:
        method = QStringLiteral("PowerOff");
        break;
    case Request::Hibernate:
        method = QStringLiteral("Hibernate");
        break;
    case Request::Suspend:
        method = QStringLiteral("Suspend");
        break;
    }
    QDBusMessage call = managerCall(method);
    // Not interactive: a password prompt would block the window with nobody to answer it.
    call << false;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, CallTimeoutMs);
    // An error reply and a timeout both come back as another message type, so either counts as a
    // refusal.
    return reply.type() == QDBusMessage::ReplyMessage;
}

void LogindPower::checkAvailability() {
    const std::pair<Request, const char*> questions[] = {
        {Request::PowerOff, "CanPowerOff"},
        {Request::Hibernate, "CanHibernate"},
        {Request::Suspend, "CanSuspend"},
    };
    for (const auto& [what, method] : questions) {
        if (!bus_.isConnected()) {
            // Emitted from inside this call, so a listener must be connected before
            // checkAvailability() runs to hear it.
            emit availability(what, NoServiceReason);
            continue;
        }
        // Asked without waiting: the window shows at once, and the answers follow.
        auto* watcher = new QDBusPendingCallWatcher(
            bus_.asyncCall(managerCall(QString::fromLatin1(method)), CallTimeoutMs), this);
        // A structured binding cannot be captured by name before C++20, so the lambda copies it
        // into a variable of its own.
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, what = what](QDBusPendingCallWatcher* finished) {
                    const QDBusPendingReply<QString> reply = *finished;
                    finished->deleteLater();
                    // Stays empty for any valid answer other than "na" and "no", such as "yes" or
                    // "challenge", and so reports the request as available.
                    QString reason;
                    if (!reply.isValid()) {
                        reason = NoServiceReason;
                    } else if (reply.value() == QStringLiteral("na")) {
                        reason = QStringLiteral("this machine does not support it");
                    } else if (reply.value() == QStringLiteral("no")) {
                        reason = QStringLiteral("the system does not allow you to do it");
                    }
                    emit availability(what, reason);
                });
    }
}

void LogindPower::onPrepare(bool start) {
    // logind sends true before the event and false after it, as on waking; only the first is
    // passed on.
    if (start) {
        emit goingDown();
    }
}
