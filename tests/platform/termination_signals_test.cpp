/*
 * Raises real signals in the test process to check that TerminationSignals passes them on from the
 * event loop, and that destroying it puts the former handlers back. Each raise() needs a handler
 * in place, since the default action of these signals would end the test program.
 */
#include "platform/termination_signals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A type that a signal handler may write to portably.
volatile sig_atomic_t earlierHandlerRan = 0;

void earlierHandler(int) {
    earlierHandlerRan = 1;
}

TEST(TerminationSignals, ArriveThroughTheEventLoop) {
    TerminationSignals termination;
    ASSERT_TRUE(termination.isWatching());
    QList<int> received;
    QObject::connect(&termination, &TerminationSignals::received,
                     [&received](int number) { received << number; });

    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(::raise(number), 0);
    }
    // The handler itself only wrote them down; the loop hands them on, in order.
    EXPECT_TRUE(received.isEmpty());
    const QDeadlineTimer limit(5000);
    while (received.size() < 3 && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
}

TEST(TerminationSignals, TheEarlierHandlersComeBack) {
    struct sigaction earlier = {};
    earlier.sa_handler = earlierHandler;
    sigemptyset(&earlier.sa_mask);
    struct sigaction original = {};
    // Installed before the watcher exists, so that this is the handler it finds and must restore.
    ASSERT_EQ(sigaction(SIGHUP, &earlier, &original), 0);
    {
        TerminationSignals termination;
        ASSERT_TRUE(termination.isWatching());
    }
    earlierHandlerRan = 0;
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(earlierHandlerRan, 1);
    // Leaves the process as it was for the tests that follow.
    sigaction(SIGHUP, &original, nullptr);
}

} // namespace
