/*
 * Checks how source files get from the raw bytes of a file name to a path that Qt can open, and
 * what is said of paths that are no usable file. The first two tests write files whose names are
 * not valid UTF-8, through fopen() on bytes, and expect usableLocalPath() and commandLineFiles()
 * to reach them through links below the `aliases` folder. The last test leaves names aside and
 * gives sourceFileProblem() one path of each kind, such as a pipe or a loop of links.
 */
#include "jobs/source_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

TEST(SourceName, AUtf8PathIsKeptAndAnyOtherIsReachedThroughAStableLink) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString aliases = temp.filePath(QStringLiteral("names"));

    // No such file is made here: a name that is valid UTF-8 comes back unchanged on the strength
    // of its bytes alone.
    const QByteArray plain = QFile::encodeName(temp.filePath(QStringLiteral("été.flv")));
    EXPECT_EQ(usableLocalPath(plain, aliases), QFile::decodeName(plain));

    // The byte E9 would open a three-byte UTF-8 sequence, but a full stop follows it, so the name
    // cannot be decoded without loss.
    const QByteArray raw = QFile::encodeName(temp.path()) + "/caf\xe9.flv";
    FILE* file = std::fopen(raw.constData(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("media", file);
    std::fclose(file);

    // Keeping the slashes and escaping the rest turns the odd byte into %E9, so the URL still
    // carries it exactly.
    const QUrl url = QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"));
    EXPECT_EQ(localPathBytes(url), raw);
    const QString link = usableLocalPath(raw, aliases);
    EXPECT_TRUE(link.startsWith(aliases)) << link.toStdString();
    // The link's own name is the decoded one, with the single bad byte shown as U+FFFD.
    EXPECT_EQ(QFileInfo(link).fileName(),
              QStringLiteral("caf") + QChar(0xFFFD) + QStringLiteral(".flv"));
    QFile through(link);
    ASSERT_TRUE(through.open(QIODevice::ReadOnly));
    EXPECT_EQ(through.readAll(), QByteArray("media"));
    EXPECT_EQ(usableLocalPath(raw, aliases), link); // the same file, the same link
    // Without a folder for links, the name as Qt reads it.
    EXPECT_EQ(usableLocalPath(raw, QString()), QFile::decodeName(raw));
    ::unlink(raw.constData());
}

TEST(SourceName, CommandLineFilesKeepEveryNameTheSystemGave) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString aliases = temp.filePath(QStringLiteral("names"));
    const QByteArray folder = QFile::encodeName(temp.path());
    for (const QByteArray& name : {QByteArray("clip.flv"), QByteArray("caf\xe9.flv")}) {
        FILE* file = std::fopen((folder + '/' + name).constData(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("media", file);
        std::fclose(file);
    }
    // Five arguments give four entries, as the empty one is dropped. Bare names are resolved
    // against `folder`, and the order of the rest is kept.
    const QStringList files = commandLineFiles(
        {QByteArray("clip.flv"), folder + "/caf\xe9.flv", QByteArray("missing.flv"), folder, {}},
        folder, aliases);
    // What is not a file stays too: the adding tells why it cannot be added.
    ASSERT_EQ(files.size(), 4) << files.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(files[0], temp.filePath(QStringLiteral("clip.flv")));
    EXPECT_EQ(files[2], temp.filePath(QStringLiteral("missing.flv")));
    EXPECT_TRUE(files[1].startsWith(aliases)) << files[1].toStdString();
    QFile through(files[1]);
    ASSERT_TRUE(through.open(QIODevice::ReadOnly));
    EXPECT_EQ(through.readAll(), QByteArray("media"));
    ::unlink((folder + "/caf\xe9.flv").constData());
}

TEST(SourceName, WhatIsNotARegularFileIsToldWithItsTrueReasonAndNeverOpened) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const auto at = [&temp](const char* name) { return temp.filePath(QString::fromLatin1(name)); };
    FILE* file = std::fopen(QFile::encodeName(at("clip.flv")).constData(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // Opening a pipe that has no writer blocks, so a check that opened its path would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo.flv")).constData(), 0600), 0);
    // The second argument is the link to make: loop-a points to loop-b, which the next line points
    // back to loop-a.
    ASSERT_TRUE(QFile::link(at("loop-b.flv"), at("loop-a.flv")));
    ASSERT_TRUE(QFile::link(at("loop-a.flv"), at("loop-b.flv")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at("zero.flv")));
    ASSERT_TRUE(QFile::link(at("nowhere"), at("dangling.flv")));
    ASSERT_TRUE(QDir().mkpath(at("folder.flv")));
    // Links are followed before judging: zero.flv is told as the device behind it, and
    // dangling.flv as its missing target. An empty problem means the file can be used, even with
    // no content.
    const struct {
        const char* name;
        const char* problem;
    } cases[] = {
        {"clip.flv", ""},
        {"missing.flv", "no such file"},
        {"dangling.flv", "no such file"},
        {"fifo.flv", "not a regular file"},
        {"zero.flv", "not a regular file"},
        {"loop-a.flv", "too many levels of symbolic links"},
        {"folder.flv", "a folder, not a file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sourceFileProblem(at(c.name)), QString::fromLatin1(c.problem)) << c.name;
    }
}
