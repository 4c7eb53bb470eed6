/*
 * Fixes the contract of IniFile and cutToBuffer: how a key is found and cut on reading, which
 * bytes a write may touch, and what is refused. Raw bytes go to a file in a temporary folder, an
 * IniFile is built on its path, and the outcome is compared through readString, sectionNames or
 * the file's bytes. Two tables drive the basic reading and writing rules; the tests after them
 * cover effects on the whole file. Some tests keep one IniFile while the file beneath it is
 * replaced, so it must not answer from text read earlier.
 */
#include "profiles/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "test_files.h"

#include <gtest/gtest.h>

namespace {

using testfiles::readAll;
using testfiles::writeAll;

QString text(const char* s) {
    return QString::fromUtf8(s);
}

class IniFileTest : public ::testing::Test {
protected:
    // Only joins the name to the folder and creates nothing, so a test must write the file first
    // or mean it to be absent.
    QString path(const QString& name = QStringLiteral("test.ini")) const {
        return dir_.filePath(name);
    }
    QTemporaryDir dir_;
};

// One file and one lookup in it. buffer counts one place more than the text may fill: with 4,
// "abcdef" comes back as "abc", and with 1 nothing is left.
struct ReadCase {
    const char* what;
    const char* file;
    const char* section;
    const char* key;
    const char* defaultValue;
    int buffer;
    const char* expected;
};

TEST_F(IniFileTest, ReadsLikeThePrivateProfileCalls) {
    const ReadCase cases[] = {
        {"plain value", "[P]\nVBRN=1000 kbps\n", "P", "VBRN", "1200 kbps", 100, "1000 kbps"},
        {"names ignore letter case", "[iPod Video (*.mp4)]\nvbrn=1000 kbps\n", "IPOD VIDEO (*.MP4)",
         "VBRN", "x", 100, "1000 kbps"},
        {"missing key gives the default", "[P]\nVBRH=1\n", "P", "VBRN", "1200 kbps", 100,
         "1200 kbps"},
        {"missing section gives the default", "[Q]\nVBRN=1\n", "P", "VBRN", "128 kbps", 100,
         "128 kbps"},
        {"empty value is a value, not the default", "[P]\nVideoSize=\n", "P", "VideoSize", "d", 100,
         ""},
        {"value cut to buffer size less one", "[P]\nk=abcdef\n", "P", "k", "", 4, "abc"},
        {"default cut as well", "[P]\n", "P", "k", "1200 kbps", 5, "1200"},
        {"buffer of one holds nothing", "[P]\nk=abc\n", "P", "k", "", 1, ""},
        {"first copy of a section listed twice", "[P]\nA=1\n[Q]\nA=9\n[p]\nA=2\nB=3\n", "P", "A",
         "", 100, "1"},
        {"second copy of a section is not read", "[P]\nA=1\n[Q]\nA=9\n[p]\nA=2\nB=3\n", "P", "B",
         "none", 100, "none"},
        {"first of a key listed twice", "[P]\nA=1\nA=2\n", "P", "A", "", 100, "1"},
        {"CRLF line ends", "[P]\r\nVBRN=1000 kbps\r\nABRN=128 kbps\r\n", "P", "ABRN", "", 100,
         "128 kbps"},
        {"blanks around names and value", "  [ P ]  \n  VFR =  Auto  \n", "P", "VFR", "", 100,
         "Auto"},
        {"enclosing quotes dropped", "[P]\nk=\" a b \"\n", "P", "k", "", 100, " a b "},
        {"comment lines skipped", "[P]\n;k=comment\nk=value\n", "P", "k", "", 100, "value"},
        {"keys before any section belong to none", "k=loose\n[P]\n", "P", "k", "d", 100, "d"},
        {"byte-order mark", "\xEF\xBB\xBF[P]\nk=v\n", "P", "k", "", 100, "v"},
        {"last line without line end", "[P]\nk=v", "P", "k", "", 100, "v"},
        {"equals sign inside the value", "[P]\nk=a=b\n", "P", "k", "", 100, "a=b"},
        {"next section ends the section", "[P]\n[Q]\nk=v\n", "P", "k", "d", 100, "d"},
    };
    for (const auto& c : cases) {
        // Rows share one path, so each must replace the file whole before it reads; otherwise a
        // key of the row before could answer the lookup.
        writeAll(path(), QByteArray(c.file));
        EXPECT_EQ(IniFile(path()).readString(text(c.section), text(c.key), text(c.defaultValue),
                                             c.buffer),
                  text(c.expected))
            << c.what;
    }
}

TEST_F(IniFileTest, MissingFileGivesTheDefault) {
    const IniFile file(path(QStringLiteral("absent.ini")));
    EXPECT_EQ(
        file.readString(QStringLiteral("P"), QStringLiteral("VFR"), QStringLiteral("Auto"), 100),
        QStringLiteral("Auto"));
    EXPECT_TRUE(file.sectionNames().isEmpty());
}

TEST_F(IniFileTest, LongValueKeepsNinetyNineCharactersInAHundredBuffer) {
    // The value is 120 characters long. A buffer of 100 leaves 99 of them; one of 255 has room for
    // 254 and returns all 120, which also shows that the cut happens on reading and not in the
    // file.
    const QString value(120, QLatin1Char('x'));
    writeAll(path(), ("[P]\nfilename=" + value + "\n").toUtf8());
    const IniFile file(path());
    EXPECT_EQ(file.readString(QStringLiteral("P"), QStringLiteral("filename"), {}, 100).size(), 99);
    EXPECT_EQ(file.readString(QStringLiteral("P"), QStringLiteral("filename"), {}, 255), value);
}

struct WriteCase {
    const char* what;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

TEST_F(IniFileTest, WritesInPlaceAtSectionEndOrFileEnd) {
    const WriteCase cases[] = {
        {"replaces the value where it stands", "[P]\nA=1\nB=2\nC=3\n", "P", "B", "20",
         "[P]\nA=1\nB=20\nC=3\n"},
        {"keeps the file's spelling of the key", "[P]\nvbrn=1\n", "p", "VBRN", "2",
         "[P]\nvbrn=2\n"},
        {"new key at the end of its section", "[P]\nA=1\n\n[Q]\nA=2\n", "P", "B", "x",
         "[P]\nA=1\nB=x\n\n[Q]\nA=2\n"},
        {"new key in the last section", "[P]\nA=1\n[Q]\nA=2\n", "Q", "B", "x",
         "[P]\nA=1\n[Q]\nA=2\nB=x\n"},
        {"new key in an empty section", "[P]\n[Q]\n", "P", "A", "1", "[P]\nA=1\n[Q]\n"},
        {"missing section goes to the end", "[P]\nA=1\n", "New (*.mp4)", "VBRH", "1500 kbps",
         "[P]\nA=1\n\n[New (*.mp4)]\nVBRH=1500 kbps\n"},
        {"section listed twice: the first copy takes the key", "[P]\nA=1\n[Q]\n[P]\nB=2\n", "P",
         "B", "3", "[P]\nA=1\nB=3\n[Q]\n[P]\nB=2\n"},
        {"CRLF file stays CRLF", "[P]\r\nA=1\r\n", "P", "B", "2", "[P]\r\nA=1\r\nB=2\r\n"},
        {"comments and other lines are kept", "; head\n[P]\n;note\nA=1\n", "P", "A", "5",
         "; head\n[P]\n;note\nA=5\n"},
        {"blanks kept by quoting", "[P]\n", "P", "A", " x ", "[P]\nA=\" x \"\n"},
        {"empty value", "[P]\nA=1\n", "P", "A", "", "[P]\nA=\n"},
    };
    for (const auto& c : cases) {
        writeAll(path(), QByteArray(c.before));
        // Where a new key lands: with A=1, a blank line and then [Q], B goes straight after A=1,
        // ahead of the blank line, which goes on parting the sections. A section that is not there
        // is put at the end, after a blank line of its own.
        EXPECT_TRUE(IniFile(path()).writeString(text(c.section), text(c.key), text(c.value)))
            << c.what;
        EXPECT_EQ(readAll(path()), QByteArray(c.after)) << c.what;
        // The default "?" is no row's value, so the empty-value row can tell a stored empty text
        // from a key that got lost. For the quoted row it shows that the quotes added on writing
        // come off again.
        EXPECT_EQ(
            IniFile(path()).readString(text(c.section), text(c.key), QStringLiteral("?"), 100),
            text(c.value))
            << c.what;
    }
}

TEST_F(IniFileTest, LinesAndValuesNotChangedKeepTheirBytes) {
    // Latin-1 bytes in a section name, a value and a comment; a byte-order mark; mixed line
    // ends; no line end on the last line.
    const QByteArray before = "\xEF\xBB\xBF; caf\xE9\r\n"
                              "[Caf\xE9 (*.mp4)]\r\n"
                              "filename=/home/b\xE9"
                              "a/Caf\xE9\n"
                              "  VBRN = 900 kbps  \r\n"
                              "\r\n"
                              "[Mine (*.mp4)]\r\n"
                              "ABRN=96 kbps";
    // The literal above is split after the byte E9 of the folder name because a hexadecimal escape
    // takes in all hex digits that follow, and the next letter, a, would be one of them.
    writeAll(path(), before);
    const IniFile file(path());
    // The name with the Latin-1 byte is taken from the file and handed back as it came, so the
    // test needs no assumption about how that byte is decoded. The size is asserted because
    // names.at(0) is used below.
    const QStringList names = file.sectionNames();
    ASSERT_EQ(names.size(), 2);

    // A changed key rewrites its own line only, keeping that line's end; a new key gets the
    // file's line end, and the last line gets one when a line follows it.
    ASSERT_TRUE(file.writeString(names.at(0), QStringLiteral("vbrn"), QStringLiteral("1000 kbps")));
    ASSERT_TRUE(file.writeString(QStringLiteral("Mine (*.mp4)"), QStringLiteral("ABRH"),
                                 QStringLiteral("160 kbps")));
    // The VBRN line is rebuilt from key and value, so its blanks go, but the key keeps the file's
    // spelling though "vbrn" was asked for. The new ABRH line ends in CRLF even though one line of
    // the file ends in LF alone.
    EXPECT_EQ(readAll(path()), QByteArray("\xEF\xBB\xBF; caf\xE9\r\n"
                                          "[Caf\xE9 (*.mp4)]\r\n"
                                          "filename=/home/b\xE9"
                                          "a/Caf\xE9\n"
                                          "VBRN=1000 kbps\r\n"
                                          "\r\n"
                                          "[Mine (*.mp4)]\r\n"
                                          "ABRN=96 kbps\r\n"
                                          "ABRH=160 kbps\r\n"));
    EXPECT_EQ(file.readString(names.at(0), QStringLiteral("VBRN"), {}, 100),
              QStringLiteral("1000 kbps"));

    // A write that changes nothing else gives the file back exactly as it was.
    writeAll(path(), before);
    // The value is the one already stored, on a last line without a line end; that end must not be
    // added when no line follows.
    ASSERT_TRUE(file.writeString(QStringLiteral("Mine (*.mp4)"), QStringLiteral("ABRN"),
                                 QStringLiteral("96 kbps")));
    EXPECT_EQ(readAll(path()), before);
}

TEST_F(IniFileTest, FileCutAfterTheCrOfItsLastLineEndKeepsItsValues) {
    // Found by the INI fuzzer: the CR was read as part of the last value, and a key added
    // after that line made it a CRLF, so the value changed under an unrelated write.
    writeAll(path(), "[S]\r\nA=b\r");
    const IniFile file(path());
    EXPECT_EQ(file.readString(QStringLiteral("S"), QStringLiteral("A"), {}, 100),
              QStringLiteral("b"));
    ASSERT_TRUE(file.writeString(QStringLiteral("S"), QStringLiteral("C"), QStringLiteral("d")));
    EXPECT_EQ(readAll(path()), QByteArray("[S]\r\nA=b\r\nC=d\r\n"));
    EXPECT_EQ(file.readString(QStringLiteral("S"), QStringLiteral("A"), {}, 100),
              QStringLiteral("b"));

    // Untouched, the file is written back byte for byte.
    writeAll(path(), "[S]\r\nA=b\r");
    ASSERT_TRUE(file.writeString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("b")));
    EXPECT_EQ(readAll(path()), QByteArray("[S]\r\nA=b\r"));
}

TEST_F(IniFileTest, FirstWriteCreatesTheFile) {
    const IniFile file(path(QStringLiteral("userprofile.ini")));
    ASSERT_TRUE(file.writeString(QStringLiteral("Mine (*.mp4)"), QStringLiteral("VBRH"),
                                 QStringLiteral("1500 kbps")));
    // With no earlier text to take a line end from, CRLF is used. The blank line put before a
    // section added to existing text is left out here, as nothing stands above it.
    EXPECT_EQ(readAll(file.path()), QByteArray("[Mine (*.mp4)]\r\nVBRH=1500 kbps\r\n"));
}

// Written as they stand, these texts would change the structure: the line break would open a
// section [X], the bracket would end the header early, and "A=B=1" would read as key A with value
// "B=1". Empty names are refused too, and the file must keep its bytes throughout.
TEST_F(IniFileTest, RefusesWhatAnIniLineCannotHold) {
    writeAll(path(), "[P]\nA=1\n");
    const IniFile file(path());
    EXPECT_FALSE(
        file.writeString(QStringLiteral("P"), QStringLiteral("A"), QStringLiteral("1\n[X]")));
    EXPECT_FALSE(file.writeString(QStringLiteral("P]"), QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_FALSE(file.writeString(QStringLiteral("P"), QStringLiteral("A=B"), QStringLiteral("1")));
    EXPECT_FALSE(file.writeString(QStringLiteral(""), QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_FALSE(file.writeString(QStringLiteral("P"), QStringLiteral(""), QStringLiteral("1")));
    EXPECT_EQ(readAll(path()), QByteArray("[P]\nA=1\n"));
}

TEST_F(IniFileTest, FailedWriteLeavesTheOldFileWhole) {
    // A folder where the file should be can be neither read nor replaced.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("blocked.ini")));
    EXPECT_FALSE(IniFile(path(QStringLiteral("blocked.ini")))
                     .writeString(QStringLiteral("P"), QStringLiteral("A"), QStringLiteral("1")));

    // A file whose folder cannot exist (its parent is a file).
    writeAll(path(QStringLiteral("plain")), "x");
    EXPECT_FALSE(IniFile(path(QStringLiteral("plain/sub.ini")))
                     .writeString(QStringLiteral("P"), QStringLiteral("A"), QStringLiteral("1")));

    // After many writes nothing but the file itself is left in the folder.
    writeAll(path(), "[P]\nA=1\n");
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(IniFile(path()).writeString(QStringLiteral("P"), QStringLiteral("K%1").arg(i),
                                                QString::number(i)));
    }
    // blocked.ini is a folder, so QDir::Files leaves it out and only the two files written here
    // may show up.
    const QStringList left = QDir(dir_.path()).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList({QStringLiteral("plain"), QStringLiteral("test.ini")}));
}

// Names are compared without letter case, so "b (*.MP4)" repeats "B (*.mp4)" and the first
// spelling stays. The bracketed text behind the semicolon is a comment, not a header.
TEST_F(IniFileTest, ListsSectionNamesInFileOrderOnce) {
    writeAll(path(), "[B (*.mp4)]\r\nA=1\r\n[a (*.mp4)]\r\n[b (*.MP4)]\r\n; [not]\r\n[C]\r\n");
    EXPECT_EQ(IniFile(path()).sectionNames(),
              QStringList(
                  {QStringLiteral("B (*.mp4)"), QStringLiteral("a (*.mp4)"), QStringLiteral("C")}));
}

// Lengths count UTF-16 units and one place is kept back. With 4, three units would fit, but the
// third is the first half of the pair, so it is dropped; with 5 all four fit. A size of 0 gives an
// empty text rather than a negative length.
TEST(CutToBuffer, KeepsWholeCharacters) {
    const QString clef = QString::fromUtf8("ab\xF0\x9D\x84\x9E"); // a, b, then a surrogate pair
    EXPECT_EQ(cutToBuffer(clef, 4), QStringLiteral("ab"));
    EXPECT_EQ(cutToBuffer(clef, 5), clef);
    EXPECT_EQ(cutToBuffer(QStringLiteral("abc"), 0), QString());
}

} // namespace
