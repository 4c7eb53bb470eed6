#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

// Handles events until `done()` holds or `limitMs` has passed; returns `done()`.
template <typename Predicate>
bool waitUntil(Predicate done, int limitMs = 5000) {
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}
