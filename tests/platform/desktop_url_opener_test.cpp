// The desktop's opener as a child: what it says when it finds nothing to open with reaches the
// caller; a path reaches it whole, as one argument.
#include "platform/desktop_url_opener.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include "test_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>

namespace {

// Puts a script named xdg-open in a temporary folder at the front of PATH, so a lookup by name
// finds it before the desktop's real opener. The rest of PATH stays, as the script itself calls
// dirname.
class DesktopOpener : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        oldPath = qgetenv("PATH");
        qputenv("PATH", temp.path().toLocal8Bit() + ':' + oldPath);
    }
    void TearDown() override { qputenv("PATH", oldPath); }

    // An opener stand-in that notes its arguments, one a line, then runs `body`.
    void writeOpener(const QByteArray& body) {
        // A `for a` without a list walks the script's arguments, and the file "args" lands beside
        // the script.
        testfiles::writeScript(temp.filePath(QStringLiteral("xdg-open")),
                               "for a; do printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/args\"; "
                               "done\n" +
                                   body);
    }

    QTemporaryDir temp;
    QByteArray oldPath;
};

TEST_F(DesktopOpener, AFailureOfTheOpenerIsToldWithItsOwnWords) {
    // The script's words on its error output become the reason; when it fails silently, the exit
    // status is told instead. Here %1 stands for the folder, filled in at the comparison.
    const struct {
        const char* what;
        QByteArray body;
        QString reason; // empty: no failure told
    } cases[] = {
        {"nothing to open with",
         "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3",
         QStringLiteral("xdg-open: no method available for opening '%1'")},
        {"silent failure", "exit 4", QStringLiteral("The desktop's opener ended with status 4.")},
        {"opened", "exit 0", QString()},
    };
    // Blanks would split an unquoted argument, and # or ? would cut a path short if it were read
    // as a URL.
    const QString folder = temp.filePath(QStringLiteral("a folder -with #odd? names"));
    QDir().mkpath(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The script appends to this file and the wait below looks for its existence, so one left
        // from the case before would satisfy both wrongly.
        QFile::remove(temp.filePath(QStringLiteral("args")));
        writeOpener(c.body);
        QStringList told;
        DesktopUrlOpener opener([&told](const QUrl& url, const QString& reason) {
            told << url.toLocalFile() << reason;
        });
        EXPECT_TRUE(opener.openUrl(QUrl::fromLocalFile(folder)));
        EXPECT_TRUE(told.isEmpty()) << "told before the opener has ended";
        ASSERT_TRUE(
            waitUntil([&] { return QFile::exists(temp.filePath(QStringLiteral("args"))); }, 10000));
        if (c.reason.isEmpty()) {
            // The result is not needed: the half second only gives an unwanted report time to
            // arrive.
            waitUntil([&] { return !told.isEmpty(); }, 500);
            EXPECT_TRUE(told.isEmpty());
        } else {
            ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }, 10000));
            EXPECT_EQ(told, (QStringList{folder, c.reason.arg(folder)}));
        }
        // One line holding the full path shows that it came as a single argument.
        EXPECT_EQ(testfiles::readAll(temp.filePath(QStringLiteral("args"))),
                  folder.toLocal8Bit() + '\n');
    }
}

} // namespace
