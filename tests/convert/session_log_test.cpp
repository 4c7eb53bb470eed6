/*
 * Runs SessionLog on files in a temporary folder and reads the results back as bytes. Opening a
 * log moves the last session's file to the path with ".1" added and starts a new one, so two
 * sessions at most are on disk. When the file cannot be opened, the log stays off and accepts
 * lines without effect.
 */
#include "convert/session_log.h"

#include "test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testfiles::readAll;

// The lines of a session's file after the line that tells when it began.
QList<QByteArray> loggedLines(const QString& path) {
    // Splitting after the final newline leaves an empty last piece, which is why the expected
    // lists end in "".
    QList<QByteArray> lines = readAll(path).split('\n');
    if (lines.isEmpty() || !lines.first().startsWith("Movaro session started ")) {
        ADD_FAILURE() << "no start line in " << path.toStdString();
        return {};
    }
    lines.removeFirst();
    return lines;
}

TEST(SessionLog, EachStartBeginsANewFileAndKeepsOneOldCopy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("movaro.log"));
    const QString previous = SessionLog::previousPath(path);
    EXPECT_EQ(previous, path + QStringLiteral(".1"));

    // Each log is closed at the end of its pass, before the next one opens the same path. The
    // third start therefore pushes out the copy of "first".
    for (const char* session : {"first", "second", "third"}) {
        SessionLog log(path);
        ASSERT_TRUE(log.isOpen());
        log.appendLines({QString::fromLatin1(session), QStringLiteral("caf\u00e9")});
        // An empty list must add nothing; a blank line here would show up as an extra "" in the
        // lists below.
        log.appendLines({});
    }
    EXPECT_EQ(loggedLines(path), (QList<QByteArray>{"third", "caf\xC3\xA9", ""}));
    EXPECT_EQ(loggedLines(previous), (QList<QByteArray>{"second", "caf\xC3\xA9", ""}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(SessionLog, AFolderThatCannotBeWrittenLeavesTheLogOff) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file where the folder should be.
    testfiles::writeAll(dir.filePath(QStringLiteral("plain")), "x");
    SessionLog log(dir.filePath(QStringLiteral("plain/movaro.log")));
    EXPECT_FALSE(log.isOpen());
    log.appendLines({QStringLiteral("nowhere")}); // no crash, no file
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("plain"))), QByteArray("x"));
}

} // namespace
