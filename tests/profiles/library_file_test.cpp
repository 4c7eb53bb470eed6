/*
 * Saves lists of choices as INI text and loads them back, expecting equality, and checks which
 * files, texts and names are turned down. sampleLists feeds the file tests: it goes through
 * writeLibraryFile and readLibraryFile and is compared, or its bytes are edited in between. Those
 * edits depend on the written key names, their order and the CRLF line ends. A failing call is
 * expected to leave a message in the error text. The last test turns typed names into paths and
 * needs no fixture.
 */
#include "profiles/library_file.h"
#include "profiles/library_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each entry holds the items, the selected index (-1 for none), the text and whether the list is
// enabled. Tests below search the written file for pieces of these values, such as "Item1=h264" or
// "Text=29.97", so a change here may need the same change there.
LibraryLists sampleLists() {
    LibraryLists lists;
    lists[ResolutionList] = {{QStringLiteral("Auto"), QStringLiteral("320*240")},
                             -1,
                             QStringLiteral("400*300"), // typed, not among the items
                             false};
    lists[FrameRateList] = {
        {QStringLiteral("Auto"), QStringLiteral("29.97")}, 1, QStringLiteral("29.97"), true};
    lists[VideoBitRateList] = {
        {QStringLiteral("512 kbps"), QStringLiteral("1000 kbps")}, -1, {}, true};
    lists[VideoEncoderList] = {
        {QStringLiteral("mpeg4"), QStringLiteral("h264")}, 0, QStringLiteral("mpeg4"), true};
    lists[AudioEncoderList] = {{}, -1, {}, false}; // an empty list
    lists[ChannelList] = {{QStringLiteral("1 Channel Mono"), QStringLiteral("2 Channels Stereo")},
                          1,
                          QStringLiteral("2 Channels Stereo"),
                          true};
    // Texts that an INI line would lose without care: blanks, quotes, "=", ";" and "[".
    lists[SampleRateList] = {{QStringLiteral(" 44100 Hz "), QStringLiteral("\"quoted\""),
                              QStringLiteral("a=b"), QStringLiteral(";x"), QStringLiteral("[y]"),
                              QString()},
                             0,
                             QStringLiteral(" 44100 Hz "),
                             true};
    lists[AudioBitRateList] = {{QStringLiteral("128 kbps")}, 0, QStringLiteral("128 kbps"), true};
    return lists;
}

class LibraryFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    // A failed open ends only this helper: ASSERT_TRUE returns from the function it stands in, and
    // the caller goes on with the test already marked as failed. The file is closed, and so
    // flushed, when it goes out of scope.
    void writeText(const char* name, const QByteArray& text) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir dir_;
};

TEST_F(LibraryFileTest, WrittenListsComeBackWhole) {
    const LibraryLists lists = sampleLists();
    QString error;
    ASSERT_TRUE(writeLibraryFile(path("Mine"), lists, &error)) << error.toStdString();
    const auto read = readLibraryFile(path("Mine"), &error);
    ASSERT_TRUE(read.has_value()) << error.toStdString();
    for (int i = 0; i < LibraryListCount; ++i) {
        EXPECT_EQ((*read)[static_cast<size_t>(i)], lists[static_cast<size_t>(i)])
            << libraryListNames()[static_cast<size_t>(i)].toStdString();
    }

    // Saving again replaces the old file completely.
    LibraryLists fewer = lists;
    fewer[FrameRateList] = {{QStringLiteral("25")}, 0, QStringLiteral("25"), true};
    ASSERT_TRUE(writeLibraryFile(path("Mine"), fewer));
    EXPECT_EQ((*readLibraryFile(path("Mine")))[FrameRateList], fewer[FrameRateList]);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("Mine")});
}

TEST_F(LibraryFileTest, SelectionOutsideTheItemsIsStoredAsNone) {
    LibraryLists lists = sampleLists();
    // The list has two items, so 0 and 1 are the valid indexes; 5 is written as -1 and the save
    // still succeeds.
    lists[ChannelList].selected = 5;
    ASSERT_TRUE(writeLibraryFile(path("Mine"), lists));
    EXPECT_EQ((*readLibraryFile(path("Mine")))[ChannelList].selected, -1);
}

TEST_F(LibraryFileTest, RefusesATextWithALineBreak) {
    LibraryLists lists = sampleLists();
    // Written as it stands, this text would put another header into the file. The save fails as a
    // whole, and no file of that name appears.
    lists[ResolutionList].text = QStringLiteral("320*240\n[Library]");
    QString error;
    EXPECT_FALSE(writeLibraryFile(path("Mine"), lists, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path("Mine")));
}

TEST_F(LibraryFileTest, ReportsTheSystemReasonWhenTheFileCannotBeCreated) {
    QString error;
    EXPECT_FALSE(writeLibraryFile(path("missing-folder/Mine"), sampleLists(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(LibraryFileTest, RefusesIncompleteOrForeignFiles) {
    QString error;
    EXPECT_FALSE(readLibraryFile(path("absent"), &error).has_value());
    EXPECT_FALSE(error.isEmpty());

    ASSERT_TRUE(writeLibraryFile(path("good"), sampleLists()));
    QFile good(path("good"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray text = good.readAll();

    struct Case {
        const char* what;
        QByteArray from;
        QByteArray to;
    };
    // Count=2 and Selected=1 stand in more than one list, so those patterns take in the next line
    // to hit just one: the video encoders and the frame rates. With two items the last valid
    // selection is 1, hence 2 is refused.
    const Case cases[] = {
        {"no format line", "Format=1", "Format=2"},
        {"a list missing", "[ABitRateCombox]", "[Other]"},
        {"count not a number", "Count=2\r\nItem0=mpeg4", "Count=two\r\nItem0=mpeg4"},
        {"an item missing", "Item1=h264", "Item7=h264"},
        {"selection past the items", "Selected=1\r\nText=29.97", "Selected=2\r\nText=29.97"},
        {"enabled not 0 or 1", "Enabled=0", "Enabled=yes"},
    };
    for (const auto& c : cases) {
        // replace changes nothing when the pattern is absent, and the row would then read a good
        // file; this check catches that after a change of the format or the sample.
        ASSERT_TRUE(text.contains(c.from)) << c.what;
        QByteArray damaged = text;
        damaged.replace(c.from, c.to);
        writeText("damaged", damaged);
        error.clear();
        EXPECT_FALSE(readLibraryFile(path("damaged"), &error).has_value()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

TEST_F(LibraryFileTest, ReadsAListOfThousandsOfItemsWithTheIniReadersRules) {
    // Found with the INI fuzz target: each item was looked up through the whole text, so a
    // list of some thousand items in a 64 KB file took a minute to read.
    ASSERT_TRUE(writeLibraryFile(path("good"), sampleLists()));
    QFile good(path("good"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray text = good.readAll();
    // This is the head of the resolution list. Its selection is -1 and its text is typed, so both
    // stay valid whatever the number of items.
    const QByteArray from = "Count=2\r\nItem0=Auto\r\nItem1=320*240";
    ASSERT_TRUE(text.contains(from));
    constexpr int Items = 6000;
    // A key in another letter case and a key written twice read as a single read does.
    QByteArray items = "Count=" + QByteArray::number(Items) + "\r\n iTEM0 = Auto\r\nItem0=no\r\n";
    // Item0 is already there twice: " iTEM0 = Auto" comes first and wins over "Item0=no". The loop
    // adds Item1 to Item5999, which makes the 6000 that Count states and "x5999" the last.
    for (int i = 1; i < Items; ++i) {
        items += "Item" + QByteArray::number(i) + "=x" + QByteArray::number(i) + "\r\n";
    }
    text.replace(from, items);
    writeText("long", text);

    const auto lists = readLibraryFile(path("long"));
    ASSERT_TRUE(lists.has_value());
    const QStringList& read = (*lists)[ResolutionList].items;
    ASSERT_EQ(read.size(), Items);
    EXPECT_EQ(read.front(), QStringLiteral("Auto"));
    EXPECT_EQ(read.back(), QStringLiteral("x5999"));
    EXPECT_EQ((*lists)[ChannelList], sampleLists()[ChannelList]);
}

// A name is trimmed and must then be one plain file name: not empty, no slash, no control
// character, not "." or "..", not a reserved name in whatever letter case. Dots alone are no
// reason to refuse, so "..." passes, as does "userprofile" without its ending.
TEST(LibraryPath, SaveAsNamesStayPlainFilesInProfileDir) {
    const QString dir = QStringLiteral("/home/u/Documents/TOVU/Movaro/profile");
    const QStringList reserved{QStringLiteral("userprofile.ini"),
                               QStringLiteral("destination.ini")};
    struct Case {
        QString name;
        bool accepted;
        QString path;
    };
    const Case cases[] = {
        {QStringLiteral("My Clips"), true, dir + QStringLiteral("/My Clips")},
        {QStringLiteral("  padded  "), true, dir + QStringLiteral("/padded")},
        {QStringLiteral("..."), true, dir + QStringLiteral("/...")},
        {QStringLiteral("..x"), true, dir + QStringLiteral("/..x")},
        {QStringLiteral("back\\slash"), true, dir + QStringLiteral("/back\\slash")},
        {QStringLiteral("userprofile"), true, dir + QStringLiteral("/userprofile")},
        {QStringLiteral(""), false, {}},
        {QStringLiteral("   "), false, {}},
        {QStringLiteral("."), false, {}},
        {QStringLiteral(".."), false, {}},
        {QStringLiteral("../escape"), false, {}},
        {QStringLiteral("/etc/passwd"), false, {}},
        {QStringLiteral("a/b"), false, {}},
        {QStringLiteral("bell\a"), false, {}},
        {QStringLiteral("tab\tinside"), false, {}},
        {QStringLiteral("del\x7f"), false, {}},
        {QStringLiteral("userprofile.ini"), false, {}},
        {QStringLiteral("UserProfile.INI"), false, {}},
        {QStringLiteral("destination.ini"), false, {}},
        {QString(300, QLatin1Char('n')), false, {}},
    };
    for (const auto& c : cases) {
        const LibraryPathResult result = libraryPathForName(dir, c.name, reserved);
        EXPECT_EQ(result.accepted(), c.accepted) << c.name.toStdString();
        // A refused name must come with an empty path, so a caller that misses the refusal has no
        // path to write to.
        EXPECT_EQ(result.path, c.path) << c.name.toStdString();
        if (!c.accepted) {
            EXPECT_TRUE(result.refusal.endsWith(QStringLiteral("please use another name.")))
                << result.refusal.toStdString();
        }
    }
    // The root folder already ends in a slash; a plain join would give "//x".
    EXPECT_EQ(libraryPathForName(QStringLiteral("/"), QStringLiteral("x"), reserved).path,
              QStringLiteral("/x"));
}

} // namespace
