#include "dest/output_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(OutputPath, JoinAddsOneSlashOnlyWhenMissing) {
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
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
    EXPECT_EQ(uniqueOutputPath(inner, QStringLiteral("a.mp4.flv"), QStringLiteral(".mp4")),
              inner + QStringLiteral("/a.mp4(new).mp4"));
}

TEST(UniqueOutputPathRules, RootFolderAndTakenPaths) {
    QStringList asked;
    const auto takenOnce = [&asked](const QString& path) {
        asked << path;
        return path == QStringLiteral("/clip.mp4");
    };
    EXPECT_EQ(uniqueOutputPath(QStringLiteral("/"), QStringLiteral("clip.flv"),
                               QStringLiteral(".mp4"), takenOnce),
              QStringLiteral("/clip(new).mp4"));
    EXPECT_EQ(asked, QStringList({QStringLiteral("/clip.mp4"), QStringLiteral("/clip(new).mp4")}));

    // Two jobs with the same source name get the same path while nothing exists yet.
    const auto none = [](const QString&) { return false; };
    EXPECT_EQ(uniqueOutputPath(QStringLiteral("/out"), QStringLiteral("clip.flv"),
                               QStringLiteral(".mp4"), none),
              uniqueOutputPath(QStringLiteral("/out"), QStringLiteral("clip.flv"),
                               QStringLiteral(".mp4"), none));
}

} // namespace
