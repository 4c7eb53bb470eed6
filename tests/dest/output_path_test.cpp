/*
 * Checks how an output path is made from a folder, a source name and an extension, and which paths
 * the jobs in a list hold reserved. The string helpers are tested alone first, then
 * uniqueOutputPath, which replaces the extension, joins the folder and adds "(new)" until the path
 * is free. The fixture supplies a temporary folder, so that taken names are real files or folders;
 * one test passes its own predicate and needs no disk. Length limits are counted in file system
 * bytes, not in QString units.
 */
#include "dest/output_path.h"
#include "records/job_list_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "test_files.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputPath, JoinAddsOneSlashOnlyWhenMissing) {
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
    // An empty folder does not end in a slash, so one is added and the result is the same as for
    // "/". The folder "/" itself must not turn into "//clip.mp4".
    const Case cases[] = {
        {"/media/out", "clip.mp4", "/media/out/clip.mp4"},
        {"/media/out/", "clip.mp4", "/media/out/clip.mp4"},
        {"/", "clip.mp4", "/clip.mp4"},
        {"", "clip.mp4", "/clip.mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joinFolder(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.expected))
            << c.folder;
    }
}

TEST(OutputPath, ReplacesThePartAfterTheLastDot) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // The last dot alone decides: "a.mp4.flv" loses ".flv" and becomes "a.mp4.mp4". A name without
    // a dot loses nothing and has the extension appended.
    const Case cases[] = {
        {"clip.flv", "clip.mp4"},
        {"clip", "clip.mp4"},
        {"a.mp4.flv", "a.mp4.mp4"},
        {"holiday 2008.FLV", "holiday 2008.mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replaceExtension(QString::fromUtf8(c.name), QStringLiteral(".mp4")),
                  QString::fromUtf8(c.expected))
            << c.name;
    }
}

class UniqueOutputPath : public ::testing::Test {
protected:
    // ASSERT_TRUE needs a function that returns void, and its failure leaves touch, not the
    // calling test. The file is closed when the QFile goes out of scope.
    void touch(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    QString folder() const { return dir_.path(); }
    QTemporaryDir dir_;
};

TEST_F(UniqueOutputPath, AddsNewInFrontOfTheFinalExtensionWhileTaken) {
    const QString mp4 = QStringLiteral(".mp4");
    const QString clip = QStringLiteral("clip.flv");
    EXPECT_EQ(uniqueOutputPath(folder(), clip, mp4), folder() + QStringLiteral("/clip.mp4"));

    touch(folder() + QStringLiteral("/clip.mp4"));
    EXPECT_EQ(uniqueOutputPath(folder(), clip, mp4), folder() + QStringLiteral("/clip(new).mp4"));

    touch(folder() + QStringLiteral("/clip(new).mp4"));
    // The trailing slash must not be doubled in the result. Both earlier names are taken by now,
    // so "(new)" is added a second time instead of being counted up.
    EXPECT_EQ(uniqueOutputPath(folder() + QLatin1Char('/'), clip, mp4),
              folder() + QStringLiteral("/clip(new)(new).mp4"));

    // A folder of that name cannot be written over either.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("b.mp4")));
    EXPECT_EQ(uniqueOutputPath(folder(), QStringLiteral("b.flv"), mp4),
              folder() + QStringLiteral("/b(new).mp4"));
}

TEST_F(UniqueOutputPath, OnlyTheFinalExtensionGetsNew) {
    const QString inner = folder() + QStringLiteral("/x.mp4");
    ASSERT_TRUE(QDir().mkdir(inner));
    touch(inner + QStringLiteral("/a.mp4.mp4"));
    // The first choice is a.mp4.mp4, which is taken. "(new)" goes before the last ".mp4"; the
    // ".mp4" within the stem and the one in the folder name x.mp4 stay as they are.
    EXPECT_EQ(uniqueOutputPath(inner, QStringLiteral("a.mp4.flv"), QStringLiteral(".mp4")),
              inner + QStringLiteral("/a.mp4(new).mp4"));
}

TEST(UniqueOutputPathRules, RootFolderAndTakenPaths) {
    QStringList asked;
    // Stands in for the disk: the first candidate counts as taken, and every path asked about is
    // noted in order.
    const auto takenOnce = [&asked](const QString& path) {
        asked << path;
        return path == QStringLiteral("/clip.mp4");
    };
    EXPECT_EQ(uniqueOutputPath(QStringLiteral("/"), QStringLiteral("clip.flv"),
                               QStringLiteral(".mp4"), takenOnce),
              QStringLiteral("/clip(new).mp4"));
    // Two questions and no more: the search stops at the first free path, and the paths asked
    // about carry the single root slash already.
    EXPECT_EQ(asked, QStringList({QStringLiteral("/clip.mp4"), QStringLiteral("/clip(new).mp4")}));

    // Two jobs with the same source name get the same path while nothing exists yet.
    const auto none = [](const QString&) { return false; };
    EXPECT_EQ(uniqueOutputPath(QStringLiteral("/out"), QStringLiteral("clip.flv"),
                               QStringLiteral(".mp4"), none),
              uniqueOutputPath(QStringLiteral("/out"), QStringLiteral("clip.flv"),
                               QStringLiteral(".mp4"), none));
}

} // namespace

TEST(OutputNameFitting, ShortensTheStemByWholeCharactersAndKeepsTheTail) {
    const QString mp4 = QStringLiteral(".mp4");
    struct Case {
        const char* name;
        QString stem;
        QString tail;
        int maxBytes;
        QString expected;
    };
    const QString umlauts(200, QChar(0x00E4));                     // two bytes each
    const QString clapper = QString::fromUtf8("\xF0\x9F\x8E\xAC"); // four bytes, two units
    // The tail is kept whole and the stem gets the bytes left over. For the umlauts 255 - 4 = 251
    // bytes remain, enough for 125 characters of two bytes, so the name ends up with 254 bytes.
    // For the clapper 255 - 9 = 246 bytes hold 61 characters of four bytes, 253 with the tail.
    const Case cases[] = {
        {"fits as it is", QStringLiteral("clip"), mp4, 255, QStringLiteral("clip.mp4")},
        {"long ASCII stem", QString(300, QLatin1Char('a')), mp4, 255,
         QString(251, QLatin1Char('a')) + mp4},
        {"two-byte characters are never split", umlauts, mp4, 255, umlauts.left(125) + mp4},
        {"pairs go as one", clapper.repeated(100), QStringLiteral("(new).mp4"), 255,
         clapper.repeated(61) + QStringLiteral("(new).mp4")},
        {"a smaller room", QStringLiteral("holiday"), mp4, 9, QStringLiteral("holid.mp4")},
    };
    for (const Case& c : cases) {
        const QString fitted = fitName(c.stem, c.tail, c.maxBytes);
        EXPECT_EQ(fitted, c.expected) << c.name;
        EXPECT_LE(fileSystemBytes(fitted), c.maxBytes) << c.name;
    }
}

TEST(OutputNameFitting, FolderRoomFollowsThePathLimit) {
    EXPECT_EQ(nameRoomBelow(QStringLiteral("/media/out")), 255);
    const QString deep = QLatin1Char('/') + QString(4000, QLatin1Char('d'));
    // The folder has 4001 bytes and the joining slash makes 4002, so 93 bytes are left for the
    // name, less than the usual 255.
    EXPECT_EQ(nameRoomBelow(deep), 4095 - 4002);
    EXPECT_TRUE(leavesRoomForNames(deep));
    // With 4081 bytes of folder and a slash just 13 bytes would remain, which counts as too
    // little.
    const QString tooDeep = QLatin1Char('/') + QString(4080, QLatin1Char('d'));
    EXPECT_FALSE(leavesRoomForNames(tooDeep));
    // The name fitted below a deep folder never makes a path past the limit.
    const QString name = fitNameBelow(deep, QString(300, QLatin1Char('n')), QStringLiteral(".mp4"));
    EXPECT_TRUE(name.endsWith(QStringLiteral(".mp4")));
    // The 93 bytes are used up fully: 89 times "n" and the four of ".mp4".
    EXPECT_EQ(fileSystemBytes(joinFolder(deep, name)), 4095);
}

TEST_F(UniqueOutputPath, ALongSourceNameKeepsItsExtensionAndItsNew) {
    const QString stem(300, QLatin1Char('s'));
    const QString first =
        uniqueOutputPath(folder(), stem + QStringLiteral(".flv"), QStringLiteral(".mp4"));
    const QString name = QFileInfo(first).fileName();
    EXPECT_EQ(name, QString(251, QLatin1Char('s')) + QStringLiteral(".mp4"));
    touch(first);
    const QString second =
        uniqueOutputPath(folder(), stem + QStringLiteral(".flv"), QStringLiteral(".mp4"));
    // "(new).mp4" takes nine bytes, so the stem shrinks from 251 to 246 and the name is again
    // exactly 255 bytes long. Adding "(new)" to the name already fitted would go past the limit.
    EXPECT_EQ(QFileInfo(second).fileName(),
              QString(246, QLatin1Char('s')) + QStringLiteral("(new).mp4"));
}

TEST(OutputGuard, ASourceOrARunningOutputIsReservedInAnySpelling) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("in"))));
    const QString source = dir.filePath(QStringLiteral("in/clip.mp4"));
    testfiles::writeAll(source, "source");
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("in")), dir.filePath(QStringLiteral("ln"))));
    JobListModel model;
    for (int i = 0; i < 2; ++i) {
        model.appendRow({}, std::make_unique<TStartRecord>());
    }
    // The first job has just a source and the second just an output, so each answer below can come
    // from one of them alone.
    model.record(0).SourcePath = source;
    model.record(1).OutputPath = dir.filePath(QStringLiteral("out/b.mp4"));

    EXPECT_TRUE(pathReservedByJobs(model, source));
    EXPECT_TRUE(pathReservedByJobs(model, dir.filePath(QStringLiteral("in/../in/clip.mp4"))));
    // "ln" is a symbolic link to "in", so comparing the path text, even with ".." resolved, would
    // miss that this is the source file.
    EXPECT_TRUE(pathReservedByJobs(model, dir.filePath(QStringLiteral("ln/clip.mp4"))));
    EXPECT_FALSE(pathReservedByJobs(model, dir.filePath(QStringLiteral("in/other.mp4"))));
    // An output is reserved only while its job converts, written or not.
    EXPECT_FALSE(pathReservedByJobs(model, dir.filePath(QStringLiteral("out/b.mp4"))));
    model.setConverting(1, true);
    EXPECT_TRUE(pathReservedByJobs(model, dir.filePath(QStringLiteral("out/b.mp4"))));
}
