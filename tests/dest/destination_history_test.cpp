/*
 * Exercises the list of remembered destination folders in memory and in its file. Added texts are
 * brought to one spelling per folder, compared without regard to letter case and kept sorted. The
 * file holds one folder per line, and loadDestinationHistory combines reading it, or creating it
 * when absent, with adding the default destination. Changes stay in memory until saveTo is called.
 */
#include "dest/destination_history.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "test_files.h"

#include <gtest/gtest.h>

namespace {

using testfiles::readAll;
using testfiles::writeAll;

TEST(DestinationHistory, SortedWithoutRegardToCaseFirstSpellingKept) {
    DestinationHistory history;
    EXPECT_TRUE(history.add(QStringLiteral("/media/b")));
    EXPECT_TRUE(history.add(QStringLiteral("/media/A")));
    EXPECT_TRUE(history.add(QStringLiteral("/media/c")));
    // This matches /media/b apart from letter case, so add returns false and the first spelling
    // stays. An empty text is refused in the same way.
    EXPECT_FALSE(history.add(QStringLiteral("/MEDIA/B")));
    EXPECT_FALSE(history.add(QString()));
    EXPECT_EQ(history.entries(),
              QStringList({QStringLiteral("/media/A"), QStringLiteral("/media/b"),
                           QStringLiteral("/media/c")}));
}

TEST(DestinationHistory, OneEntryPerFolderHoweverItIsSpelt) {
    DestinationHistory history;
    EXPECT_TRUE(history.add(QStringLiteral("out")));
    // Each of these comes down to "out" once slashes, "." and ".." are resolved; "out/x/.." steps
    // into x and back out.
    for (const char* same : {"out/", "out//", "./out", "out/x/.."}) {
        EXPECT_FALSE(history.add(QString::fromLatin1(same))) << same;
    }
    EXPECT_TRUE(history.add(QStringLiteral("/home/u/TOVU/")));
    EXPECT_FALSE(history.add(QStringLiteral("/home/u//TOVU")));
    EXPECT_TRUE(history.add(QStringLiteral("/")));
    // The entry added with a trailing slash is stored without it, while the root keeps its slash
    // because nothing else would be left.
    EXPECT_EQ(history.entries(), QStringList({QStringLiteral("/"), QStringLiteral("/home/u/TOVU"),
                                              QStringLiteral("out")}));
}

// Each test gets its own temporary folder, so the file does not exist until the test writes it or
// has it created.
class DestinationIniTest : public ::testing::Test {
protected:
    QString ini() const { return dir_.filePath(QStringLiteral("destination.ini")); }
    QTemporaryDir dir_;
};

TEST_F(DestinationIniTest, ReadsCrlfOrLfLines) {
    struct Case {
        const char* what;
        QByteArray text;
    };
    // The last row has seven line ends but only three different folders, since the empty line is
    // skipped and "/a" repeats "/A".
    const Case cases[] = {
        {"CRLF", "/z\r\n/a\r\n/M\r\n"},
        {"LF, no final line end", "/z\n/a\n/M"},
        {"duplicates and empty lines", "/z\r\n\r\n/A\r\n/a\r\n/M\r\n/z\r\n"},
    };
    for (const auto& c : cases) {
        writeAll(ini(), c.text);
        DestinationHistory history;
        EXPECT_TRUE(history.loadFrom(ini()));
        const QString first = history.entries().value(0);
        EXPECT_EQ(history.entries().size(), 3) << c.what;
        // The rows spell this folder as "/a" or "/A", so the comparison ignores case.
        EXPECT_EQ(first.toLower(), QStringLiteral("/a")) << c.what;
        EXPECT_EQ(history.entries().value(1), QStringLiteral("/M")) << c.what;
        EXPECT_EQ(history.entries().value(2), QStringLiteral("/z")) << c.what;
    }
    DestinationHistory none;
    EXPECT_FALSE(none.loadFrom(dir_.filePath(QStringLiteral("absent.ini"))));
}

TEST_F(DestinationIniTest, SavesOneFolderPerCrlfLineInSortedOrder) {
    DestinationHistory history;
    history.add(QStringLiteral("/media/Music"));
    history.add(QStringLiteral("/home/u/TOVU"));
    history.add(QStringLiteral("/media/movies"));
    ASSERT_TRUE(history.saveTo(ini()));
    // Byte order would put "Music" before "movies", as capitals come first; the file follows the
    // same order without case as the list.
    EXPECT_EQ(readAll(ini()), QByteArray("/home/u/TOVU\r\n/media/movies\r\n/media/Music\r\n"));

    QString error;
    // Saving does not make missing folders, so it fails here and fills in the error text.
    EXPECT_FALSE(history.saveTo(dir_.filePath(QStringLiteral("no/such/destination.ini")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(DestinationIniTest, FirstStartCreatesTheFileAndExitWritesTheDefault) {
    const QString defaultDestination = QStringLiteral("/home/u/TOVU");
    DestinationHistory history = loadDestinationHistory(ini(), defaultDestination);
    EXPECT_TRUE(QFileInfo(ini()).isFile());
    // The file is created empty: the default destination is only in memory at first and reaches
    // the disk with the save below.
    EXPECT_EQ(readAll(ini()), QByteArray());
    EXPECT_EQ(history.entries(), QStringList{defaultDestination});
    ASSERT_TRUE(history.saveTo(ini()));
    EXPECT_EQ(readAll(ini()), QByteArray("/home/u/TOVU\r\n"));
}

TEST_F(DestinationIniTest, HistorySurvivesARestart) {
    const QString defaultDestination = QStringLiteral("/home/u/TOVU");
    {
        DestinationHistory first = loadDestinationHistory(ini(), defaultDestination);
        first.add(QStringLiteral("/media/Movies"));
        ASSERT_TRUE(first.saveTo(ini()));
    }
    // The file already holds the default destination by now, so adding it again at this start must
    // not give a second entry.
    DestinationHistory second = loadDestinationHistory(ini(), defaultDestination);
    EXPECT_EQ(second.entries(), QStringList({defaultDestination, QStringLiteral("/media/Movies")}));
}

// The parent folder is missing, so the file can be neither read nor created. Start-up still gets a
// history with the default destination, and the missing folder is not made.
TEST_F(DestinationIniTest, AHistoryFileThatCannotBeMadeIsSkipped) {
    const QString unreachable = dir_.filePath(QStringLiteral("missing/destination.ini"));
    const DestinationHistory history =
        loadDestinationHistory(unreachable, QStringLiteral("/home/u/TOVU"));
    EXPECT_EQ(history.entries(), QStringList{QStringLiteral("/home/u/TOVU")});
    EXPECT_FALSE(QFileInfo::exists(unreachable));
}

} // namespace
