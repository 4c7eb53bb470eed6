#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include "wait_until.h"

#include <memory>
#include <vector>

class QObject;

// Stand-ins for logind's manager and the desktop's notification service on a private bus.
// They are served from a thread of their own, so the code under test may wait for a reply.
class BusStandIns final {
public:
    struct Lock {
        QString what, who, why, mode;
    };
    struct PowerCall {
        QString method;
        bool interactive = true;
        bool watchedFileExisted = false;
    };
    struct Notification {
        uint id = 0;
        QString appName, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit BusStandIns(const QString& busAddress);
    ~BusStandIns();

    // True when both services own their names on the bus.
    bool ready() const { return ready_; }

    // logind: the named method ("Hibernate" ...) answers with an error from now on (or, with
    // false, succeeds again).
    void refuse(const QString& method, bool refused = true);
    // logind: what CanPowerOff, CanHibernate or CanSuspend answers from now on ("yes" until
    // set).
    void answerCan(const QString& method, const QString& answer);
    // logind: each power call notes whether this file exists at that moment.
    void watchFile(const QString& path);
    std::vector<Lock> locks() const;
    // Locks granted whose descriptor the caller still holds open.
    int heldLocks() const;
    std::vector<PowerCall> powerCalls() const;
    void announceSleep();
    void announceShutdown();

    std::vector<Notification> notifications() const;
    // The user picked the action `key` of notification `id`.
    void invokeAction(uint id, const QString& key);
    // Picks the action again and again until `done()` holds (the caller learns the
    // notification's id from the reply, which may still be on its way); true when it did.
    template <typename Predicate>
    bool pickActionUntil(uint id, const QString& key, Predicate done) {
        for (int attempt = 0; attempt < 50 && !done(); ++attempt) {
            invokeAction(id, key);
            waitUntil(done, 100);
        }
        return done();
    }

    struct State;

private:
    std::shared_ptr<State> state_;
    QThread thread_;
    QObject* host_ = nullptr; // lives in thread_
    QObject* logind_ = nullptr;
    QObject* notifications_ = nullptr;
    QString connectionName_;
    bool ready_ = false;
};
