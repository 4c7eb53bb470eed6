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
