/*
 * Checks that one start of the program holds a key and that later starts hand their request to it.
 * Each test plays the separate starts with SingleInstance objects in one process: claim() returns
 * true to the first holder of a key and false to the next. The holder learns of the later start by
 * signals, so the tests connect before the second claim and then run the event loop.
 */
#include "app/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QString uniqueKey(const char* test) {
    // The process id keeps parallel test runs apart, and the test's name keeps the tests of one
    // run apart.
    return QStringLiteral("MovaroTest-%1-%2").arg(getpid()).arg(QString::fromLatin1(test));
}

// The flag is a reference because a slot run inside processEvents sets it; a copy would stay false
// until the limit.
bool waitFor(const bool& flag, int limitMs = 5000) {
    QDeadlineTimer deadline(limitMs);
    while (!flag && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return flag;
}

} // namespace

TEST(SingleInstance, SecondStartRaisesTheFirstAndEnds) {
    SingleInstance first(uniqueKey("raise"));
    ASSERT_TRUE(first.claim());
    bool restored = false;
    QObject::connect(&first, &SingleInstance::restoreRequested, [&restored] { restored = true; });

    SingleInstance second(uniqueKey("raise"));
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(waitFor(restored));
}

TEST(SingleInstance, TheLockIsFreeAgainAfterTheFirstEnds) {
    {
        // The inner scope destroys the holder, which has to release the key.
        SingleInstance first(uniqueKey("again"));
        ASSERT_TRUE(first.claim());
    }
    SingleInstance next(uniqueKey("again"));
    EXPECT_TRUE(next.claim());
}

TEST(SingleInstance, OtherKeysDoNotInterfere) {
    SingleInstance a(uniqueKey("a"));
    SingleInstance b(uniqueKey("b"));
    EXPECT_TRUE(a.claim());
    EXPECT_TRUE(b.claim());
}

TEST(SingleInstance, FilesGivenToASecondStartReachTheFirst) {
    SingleInstance first(uniqueKey("files"));
    ASSERT_TRUE(first.claim());
    bool restored = false;
    QStringList received;
    QObject::connect(&first, &SingleInstance::restoreRequested, [&restored] { restored = true; });
    QObject::connect(&first, &SingleInstance::filesRequested,
                     [&received](const QStringList& paths) { received = paths; });

    // Names that a line-based or URL-parsing request could get wrong.
    const QStringList files{QStringLiteral("/videos/clip #1?.flv"),
                            QStringLiteral("/videos/two\nlines.flv"),
                            QStringLiteral("/videos/caf\u00e9 100%.flv")};
    SingleInstance second(uniqueKey("files"));
    EXPECT_FALSE(second.claim(files));
    EXPECT_TRUE(waitFor(restored));
    EXPECT_EQ(received, files);
}
