#include "jobs/source_name.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

TEST(SourceName, AUtf8PathIsKeptAndAnyOtherIsReachedThroughAStableLink) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString aliases = temp.filePath(QStringLiteral("names"));

    const QByteArray plain = QFile::encodeName(temp.filePath(QStringLiteral("été.flv")));
    EXPECT_EQ(usableLocalPath(plain, aliases), QFile::decodeName(plain));

    const QByteArray raw = QFile::encodeName(temp.path()) + "/caf\xe9.flv";
    FILE* file = std::fopen(raw.constData(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("media", file);
    std::fclose(file);

    const QUrl url = QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"));
    EXPECT_EQ(localPathBytes(url), raw);
    const QString link = usableLocalPath(raw, aliases);
    EXPECT_TRUE(link.startsWith(aliases)) << link.toStdString();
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
    const QStringList files = commandLineFiles(
        {QByteArray("clip.flv"), folder + "/caf\xe9.flv", QByteArray("missing.flv"), folder, {}},
        folder, aliases);
    ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(files[0], temp.filePath(QStringLiteral("clip.flv")));
    EXPECT_TRUE(files[1].startsWith(aliases)) << files[1].toStdString();
    QFile through(files[1]);
    ASSERT_TRUE(through.open(QIODevice::ReadOnly));
    EXPECT_EQ(through.readAll(), QByteArray("media"));
    ::unlink((folder + "/caf\xe9.flv").constData());
}
