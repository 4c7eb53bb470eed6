/*
 * Checks how output file names are completed, how a clash with an existing file is settled, and
 * how a file goes to the trash. The clash tests work on real files in a temporary folder, while
 * the question, the discarding and the reserved check are callbacks handed to settleNameClash.
 * Those callbacks note what they were given, so a test can check which names were offered to the
 * user as well as the name that came out.
 */
#include "jobs/output_name_edit.h"

#include "qt_printers.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace {

const QString Mp4 = QStringLiteral(".mp4");

TEST(OutputNameEdit, CompletesTheTypedText) {
    struct Case {
        const char* typed;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"holiday", "clip.flv", "holiday.mp4"},
        {"holiday.avi", "clip.flv", "holiday.mp4"},
        {"holiday.MP4", "clip.flv", "holiday.mp4"},
        {"holiday.mp4", "clip.flv", "holiday.mp4"},
        {"", "clip.flv", "clip.mp4"},
        {" holiday", "clip.flv", "clip.mp4"},
        {".avi", "clip.flv", "clip.mp4"},
        {"a/b", "clip.flv", "a_b.mp4"},
        {"../../etc/x", "clip.flv", ".._..mp4"},
        {"", "clip", "clip.mp4"},
        {"", ".flv", ".flv.mp4"},
        {"", "a.flv.flv", "a.mp4"},
        {"2008.12 party", "clip.flv", "2008.mp4"},
    };
    // The last dot of the typed text cuts off an extension, whatever follows it: "2008.12 party"
    // becomes "2008". Slashes turn into underscores, so "../../etc/x" becomes ".._.._etc_x", loses
    // everything from its last dot and ends as ".._." plus ".mp4".
    for (const Case& c : cases) {
        EXPECT_EQ(completeOutputName(QString::fromUtf8(c.typed), QString::fromUtf8(c.source), Mp4,
                                     QStringLiteral("/out")),
                  QString::fromUtf8(c.expected))
            << '"' << c.typed << "\" from " << c.source;
    }
    // Built from pieces because the table above holds C strings, which would end at the NUL.
    const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    EXPECT_EQ(completeOutputName(withNul, QStringLiteral("clip.flv"), Mp4, QStringLiteral("/out")),
              QStringLiteral("a_b.mp4"));
    // Too long for the file system: the stem gives way, the extension stays.
    const QString fitted = completeOutputName(
        QString(400, QLatin1Char('x')), QStringLiteral("clip.flv"), Mp4, QStringLiteral("/out"));
    // 251 characters and the 4 of ".mp4" make 255, the usual limit for one file name.
    EXPECT_EQ(fitted, QString(251, QLatin1Char('x')) + Mp4);
}

class NameClash : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString at(const QString& name) const { return dir.filePath(name); }
    // Takes the answers by value, so the question callback uses up its own copy. Once they run
    // out, each further question is answered No but still noted in asked.
    QString settle(const QString& name, std::deque<bool> answers) {
        return settleNameClash(
            dir.path(), name, Mp4,
            [&](const QString& path) {
                asked << QFileInfo(path).fileName();
                const bool answer = !answers.empty() && answers.front();
                // Calling front() or pop_front() on an empty deque is undefined, hence both
                // guards.
                if (!answers.empty()) {
                    answers.pop_front();
                }
                return answer;
            },
            [this](const QString& path) {
                discarded << QFileInfo(path).fileName();
                return QFile::remove(path);
            },
            [this](const QString& path) { return reserved.contains(QFileInfo(path).fileName()); });
    }

    QTemporaryDir dir;
    QStringList asked;
    QStringList discarded;
    // Compared by bare file name, without the folder.
    QStringList reserved; // names of sources and of outputs being written
};

// "(new)" is added to the name tried last, with no counter: clip.mp4 and clip(new).mp4 both exist
// and are both declined, so the third name, which is free, is taken without a question.
TEST_F(NameClash, NoPutsNewInFrontOfTheExtensionUntilTheNameIsFree) {
    testfiles::writeAll(at(QStringLiteral("clip.mp4")), "old");
    testfiles::writeAll(at(QStringLiteral("clip(new).mp4")), "older");
    EXPECT_EQ(settle(QStringLiteral("clip.mp4"), {false, false}),
              QStringLiteral("clip(new)(new).mp4"));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("clip.mp4"), QStringLiteral("clip(new).mp4")}));
    EXPECT_TRUE(discarded.isEmpty());
}

TEST_F(NameClash, YesDiscardsTheFileAndKeepsTheName) {
    testfiles::writeAll(at(QStringLiteral("clip.mp4")), "old");
    EXPECT_EQ(settle(QStringLiteral("clip.mp4"), {true}), QStringLiteral("clip.mp4"));
    EXPECT_EQ(discarded, QStringList{QStringLiteral("clip.mp4")});
    // The file must already be gone when the name is returned.
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("clip.mp4"))));
}

TEST_F(NameClash, AFolderIsNeverOfferedForRewriting) {
    ASSERT_TRUE(QDir().mkdir(at(QStringLiteral("clip.mp4"))));
    // The waiting Yes is left unused: a folder counts as a clash but raises no question.
    EXPECT_EQ(settle(QStringLiteral("clip.mp4"), {true}), QStringLiteral("clip(new).mp4"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(discarded.isEmpty());
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("clip.mp4"))).isDir());
}

TEST_F(NameClash, ASourceOrAFileBeingWrittenIsNeverOfferedForRewriting) {
    // A source on disk, and an output a running job has not created yet.
    testfiles::writeAll(at(QStringLiteral("clip.mp4")), "the source");
    // clip(new).mp4 is not on disk, so only this list makes it taken. Without it the result would
    // be clip(new).mp4.
    reserved = QStringList{QStringLiteral("clip.mp4"), QStringLiteral("clip(new).mp4")};
    EXPECT_EQ(settle(QStringLiteral("clip.mp4"), {true, true}),
              QStringLiteral("clip(new)(new).mp4"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(discarded.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("clip.mp4"))));
}

TEST_F(NameClash, NoClashAsksNothing) {
    EXPECT_EQ(settle(QStringLiteral("free.mp4"), {}), QStringLiteral("free.mp4"));
    EXPECT_TRUE(asked.isEmpty());
}

TEST(MoveToTrash, TheFileLeavesItsFolderForTheTrash) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The trash of this test's own home, never the user's.
    const QByteArray oldHome = qgetenv("HOME");
    // qgetenv gives a null array for an unset variable, which the restoring below tells apart from
    // an empty one.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
    const QString file = home.filePath(QStringLiteral("out/clip.mp4"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("out"))));
    testfiles::writeAll(file, "old");

    EXPECT_TRUE(moveToTrashOrRemove(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    // A true result could also mean plain removal, so the content is looked up in the trash
    // itself.
    EXPECT_EQ(
        testfiles::readAll(home.filePath(QStringLiteral(".local/share/Trash/files/clip.mp4"))),
        QByteArray("old"));
    qputenv("HOME", oldHome);
    if (oldData.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", oldData);
    }
}

} // namespace
