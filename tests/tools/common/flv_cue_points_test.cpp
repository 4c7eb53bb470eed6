// Cue points read from "onCuePoint" script tags: the forms writers use, and bytes cut short or
// built to mislead, which must give no cue point rather than a fault.

#include "flv_cue_points.h"
#include "flv_edit.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace {

bool parse(const QByteArray& data, double tagSeconds, media::FlvCuePoint& cue) {
    return media::parseFlvCuePoint(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                   static_cast<std::size_t>(data.size()), tagSeconds, cue);
}

TEST(FlvCuePoints, WritersFormsAreRead) {
    struct Case {
        const char* what;
        fixtures::CuePointTag tag;
        std::string name;
        double seconds;
    };
    const Case cases[] = {
        {"object", {"Intro", 1.5, "navigation", false}, "Intro", 1.5},
        {"ECMA array", {"Second act", 62.25, "event", true}, "Second act", 62.25},
        {"no name", {QByteArray(), 3.0, "navigation", false}, "", 3.0},
        {"a negative time: the tag's stamp", {"neg", -4.0, "event", false}, "neg", 7.0},
        {"odd bytes kept for the cleaning", {"a\x01\xff", 2.0, "event", false}, "a\x01\xff", 2.0},
    };
    for (const Case& c : cases) {
        media::FlvCuePoint cue;
        ASSERT_TRUE(parse(fixtures::cuePointData(c.tag), 7.0, cue)) << c.what;
        EXPECT_EQ(cue.name, c.name) << c.what;
        EXPECT_DOUBLE_EQ(cue.seconds, c.seconds) << c.what;
    }
}

TEST(FlvCuePoints, DamagedOrForeignDataGivesNone) {
    const QByteArray whole = fixtures::cuePointData({"Intro", 1.5, "navigation", false});
    media::FlvCuePoint cue;
    for (qsizetype size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(parse(whole.left(size), 0.0, cue)) << size;
    }
    QByteArray metadata = whole;
    metadata.replace("onCuePoint", "onMetaData");
    EXPECT_FALSE(parse(metadata, 0.0, cue));

    // Objects nested far deeper than any writer goes end the reading, not the stack.
    QByteArray deep = whole.left(13); // "onCuePoint" and the object's marker
    for (int i = 0; i < 100000; ++i) {
        deep += QByteArray("\x00\x01x\x03", 4);
    }
    EXPECT_FALSE(parse(deep, 0.0, cue));

    // A string that claims more bytes than there are.
    QByteArray longName = whole;
    const qsizetype at = longName.indexOf("Intro");
    longName[at - 2] = '\x7f';
    EXPECT_FALSE(parse(longName, 0.0, cue));
}

TEST(FlvCuePoints, FileIsWalkedTagByTag) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cues.flv"));
    // A header, three sound tags, and the cue points put between them.
    QByteArray flv("FLV\x01\x04\x00\x00\x00\x09\x00\x00\x00\x00", 13);
    for (std::uint32_t ms : {0u, 200u, 30000u}) {
        flv += QByteArray("\x08\x00\x00\x14", 4);
        flv += static_cast<char>((ms >> 16) & 0xff);
        flv += static_cast<char>((ms >> 8) & 0xff);
        flv += static_cast<char>(ms & 0xff);
        flv += QByteArray("\x00\x00\x00\x00", 4);
        flv += QByteArray(20, '\x2f');
        flv += QByteArray("\x00\x00\x00\x1f", 4);
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(flv);
    }
    ASSERT_TRUE(fixtures::insertFlvCuePoints(path, {{"first", 0.0, "navigation", false},
                                                    {"second", 0.1, "event", true},
                                                    {"late", 30.0, "navigation", false}}));
    auto cues = media::readFlvCuePoints(path.toStdString());
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].name, "first");
    EXPECT_EQ(cues[1].name, "second");
    EXPECT_DOUBLE_EQ(cues[1].seconds, 0.1);
    EXPECT_EQ(cues[2].name, "late");
    // A range that ends early stops the walk at a tag well past its end.
    EXPECT_EQ(media::readFlvCuePoints(path.toStdString(), 5.0).size(), 2u);

    // A file cut inside its last tag keeps the cue points before it.
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() - 10));
    EXPECT_EQ(media::readFlvCuePoints(path.toStdString()).size(), 3u);
    EXPECT_TRUE(
        media::readFlvCuePoints(dir.filePath(QStringLiteral("none")).toStdString()).empty());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not an FLV file at all");
    file.close();
    EXPECT_TRUE(media::readFlvCuePoints(path.toStdString()).empty());
}

} // namespace
