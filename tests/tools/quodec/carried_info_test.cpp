// What an FLV says about itself goes along into the converted file: its onMetaData title,
// author, date, description and copyright as tags, its cue points as chapters, checked with
// `ffprobe -show_chapters -show_format` on FLV files made by `ffmpeg` and given cue point tags.

#include "flv_edit.h"
#include "quodec_runner.h"
#include "test_files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace quodec_test;

namespace {

// The iPod's uuid box, written into H.264 sample descriptions.
const QByteArray IpodUuid = QByteArray::fromHex("6b6840f25f244fc5ba39a51bcf0323f3");
// One frame at the clip's 25 pictures a second, 0.04 s: how far a chapter time may be off.
constexpr double FrameSeconds = 1.0 / 25;
// Stands in the title until the test puts bytes of its own there.
const QByteArray TitleSlot("TTTTTTTTTTTTTTTT");

struct ChapterSeen {
    QString title;
    double start = 0.0;
    double end = 0.0;
};

// What ffprobe reports of one output: the tags of the container as a whole, the chapters in the
// order listed, and times in seconds.
struct Probed {
    QJsonObject tags;
    std::vector<ChapterSeen> chapters;
    double duration = 0.0;
};

// Problems are recorded with EXPECT, as ASSERT can't be used in a function that returns a value.
// After a failed run the caller still gets a Probed, with empty tags, no chapters and zero
// duration if there was no JSON to read.
Probed probeOutput(const QString& path) {
    const auto result = fixtures::run(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_chapters"),
         QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(result.output.toUtf8()).object();
    Probed probed;
    probed.tags =
        root.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject();
    // ffprobe writes durations and chapter times as JSON strings, such as "6.000000". Asking the
    // value for a double directly would give 0, so they go through toString() first.
    probed.duration = root.value(QStringLiteral("format"))
                          .toObject()
                          .value(QStringLiteral("duration"))
                          .toString()
                          .toDouble();
    for (const auto& value : root.value(QStringLiteral("chapters")).toArray()) {
        const QJsonObject chapter = value.toObject();
        probed.chapters.push_back(
            {chapter.value(QStringLiteral("tags"))
                 .toObject()
                 .value(QStringLiteral("title"))
                 .toString(),
             chapter.value(QStringLiteral("start_time")).toString().toDouble(),
             chapter.value(QStringLiteral("end_time")).toString().toDouble()});
    }
    return probed;
}

// The input clips are made once for the whole suite and shared by its tests through one directory.
// Tests must therefore leave tagged.flv and plain.flv unchanged and give their own files other
// names.
class QuodecCarried : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        // A 6 s clip whose onMetaData has every key that is carried, and some that are not.
        ASSERT_TRUE(ffmpeg({QStringLiteral("-f"),
                            QStringLiteral("lavfi"),
                            QStringLiteral("-i"),
                            QStringLiteral("testsrc=size=320x240:rate=25:duration=6"),
                            QStringLiteral("-f"),
                            QStringLiteral("lavfi"),
                            QStringLiteral("-i"),
                            QStringLiteral("sine=duration=6"),
                            QStringLiteral("-c:v"),
                            QStringLiteral("flv1"),
                            QStringLiteral("-c:a"),
                            QStringLiteral("libmp3lame"),
                            QStringLiteral("-metadata"),
                            QStringLiteral("title=") + QString::fromLatin1(TitleSlot),
                            QStringLiteral("-metadata"),
                            QStringLiteral("author=Ann Author"),
                            QStringLiteral("-metadata"),
                            QStringLiteral("creationdate=Mon May 04 10:00:00 2009"),
                            QStringLiteral("-metadata"),
                            QStringLiteral("description=A clip"),
                            QStringLiteral("-metadata"),
                            QStringLiteral("copyright=(c) 2009 Ann"),
                            QStringLiteral("-metadata"),
                            QStringLiteral("keywords=not carried"),
                            path(QStringLiteral("tagged.flv"))}));
        // The cue points cover the cases that planning must settle: one without a name, one 0.6 s
        // after its predecessor, and one whose name holds a control character and a byte that is
        // not valid UTF-8.
        ASSERT_TRUE(fixtures::insertFlvCuePoints(path(QStringLiteral("tagged.flv")),
                                                 {{"Opening", 0.0, "navigation", false},
                                                  {QByteArray(), 2.0, "event", true},
                                                  {"Too close", 2.6, "navigation", false},
                                                  {"Odd\x07 \xff name", 3.5, "navigation", false},
                                                  {"Last", 5.0, "event", false}}));
        // The counterpart without added tags or cue points, for tests that need an input with
        // nothing to carry.
        fixtures::ClipShape plain;
        plain.seconds = 2.0;
        ASSERT_TRUE(fixtures::makeClip(path(QStringLiteral("plain.flv")), plain));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString path(const QString& name) { return dir_->filePath(name); }

    // A copy of the tagged clip whose title is `title`, written over the slot in place.
    static QString taggedWithTitle(const QString& name, const QByteArray& title) {
        // The title is patched in as raw bytes, which allows control characters and broken UTF-8
        // that could not be passed reliably as a command line argument.
        QByteArray bytes = testfiles::readAll(path(QStringLiteral("tagged.flv")));
        const qsizetype at = bytes.indexOf(TitleSlot);
        EXPECT_GE(at, 0);
        // Strings and tags in an FLV are stored with their lengths. A title of exactly 16 bytes
        // keeps those lengths right; a longer or shorter one would break the file.
        EXPECT_EQ(title.size(), TitleSlot.size());
        bytes.replace(at, TitleSlot.size(), title);
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path(name);
    }

    // Runs the converter with the extra options between input and output, checks that it succeeded
    // without failure words, and returns the list it printed of what was carried. Callers compare
    // that list with what ffprobe finds in the file.
    static QString convert(const QString& input, const QString& output,
                           const QStringList& more = {}) {
        const auto result =
            runQuodec(QStringList{QStringLiteral("-y"), QStringLiteral("-i"), input} + more +
                          QStringList{output},
                      120000);
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_TRUE(failureWordsIn(result.output).isEmpty()) << result.output.toStdString();
        // The first section() keeps what follows "Carried: ", the second cuts at the line end:
        // "Carried: title, cover" followed by more lines gives "title, cover". Without such a line
        // the result is empty.
        const QString carried =
            result.output.section(QStringLiteral("Carried: "), 1).section(QLatin1Char('\n'), 0, 0);
        // Told before the summary.
        EXPECT_LT(result.output.indexOf(QStringLiteral("Carried: ")),
                  result.output.indexOf(QStringLiteral("global")));
        return carried;
    }

    // Static because the suite's set-up and tear-down are static. path() may be used only between
    // the two, while this points to a directory.
    static QTemporaryDir* dir_;
};

QTemporaryDir* QuodecCarried::dir_ = nullptr;

TEST_F(QuodecCarried, TagsAndChaptersGoAlong) {
    struct ChapterWant {
        QString title;
        double start;
        double end;
    };
    struct Case {
        const char* what;
        QByteArray title;
        QString wantTitle;
        QStringList range;
        std::vector<ChapterWant> chapters;
    };
    // U+FFFD, which stands in the expected texts for a byte that is not valid UTF-8.
    const QString replacement = QString(QChar(0xFFFD));
    // In the whole clip the cue at 2.6 s falls away, being less than a second after the one at 2
    // s, and the last chapter ends with the clip at 6 s. Trimmed to 2 to 4.5 s, the cues at 0 and
    // 5 s are outside, 2 becomes 0 and 3.5 becomes 1.5. The unnamed cue is numbered by its place
    // in the output, so it is "Chapter 2" in one case and "Chapter 1" in the other.
    const std::vector<Case> cases = {
        {"whole clip",
         "Clip title here!",
         QStringLiteral("Clip title here!"),
         {},
         {{QStringLiteral("Opening"), 0, 2},
          {QStringLiteral("Chapter 2"), 2, 3.5},
          {QStringLiteral("Odd ") + replacement + QStringLiteral(" name"), 3.5, 5},
          {QStringLiteral("Last"), 5, 6}}},
        {"trimmed: moved by the start, those outside dropped",
         "Ctrl\x01\x1b and \xc3\xa9\xff!!",
         QStringLiteral("Ctrl and ") + QChar(0xE9) + replacement + QStringLiteral("!!"),
         {QStringLiteral("-ss"), QStringLiteral("2"), QStringLiteral("-t"), QStringLiteral("2.5")},
         {{QStringLiteral("Chapter 1"), 0, 1.5},
          {QStringLiteral("Odd ") + replacement + QStringLiteral(" name"), 1.5, 2.5}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString input = taggedWithTitle(QStringLiteral("in%1.flv").arg(n), c.title);
        // The counter moves on here, after the input's name was made, so input and output of a
        // case share a number.
        const QString output = path(QStringLiteral("out%1.mp4").arg(n++));
        const QString carried = convert(input, output, c.range);
        // The count in the message is that of the chapters written, 4 and 2, not of the five cue
        // points in the input.
        EXPECT_EQ(carried,
                  QStringLiteral("title, artist, date, description, copyright, %1 chapters, cover")
                      .arg(c.chapters.size()))
            << c.what;

        const Probed probed = probeOutput(output);
        EXPECT_EQ(probed.tags.value(QStringLiteral("title")).toString(), c.wantTitle) << c.what;
        EXPECT_EQ(probed.tags.value(QStringLiteral("artist")).toString(),
                  QStringLiteral("Ann Author"));
        // The input's date, "Mon May 04 10:00:00 2009", names no time zone, so the day is kept and
        // the time of day left out.
        EXPECT_EQ(probed.tags.value(QStringLiteral("date")).toString(),
                  QStringLiteral("2009-05-04"));
        EXPECT_EQ(probed.tags.value(QStringLiteral("description")).toString(),
                  QStringLiteral("A clip"));
        EXPECT_EQ(probed.tags.value(QStringLiteral("copyright")).toString(),
                  QStringLiteral("(c) 2009 Ann"));
        EXPECT_EQ(probed.tags.value(QStringLiteral("media_type")).toString(), QStringLiteral("9"));
        // Nothing else of the input comes along.
        EXPECT_FALSE(probed.tags.contains(QStringLiteral("keywords"))) << c.what;
        // This key and author were read, but under the names date and artist; their old names must
        // not appear as well.
        EXPECT_FALSE(probed.tags.contains(QStringLiteral("creationdate"))) << c.what;
        EXPECT_FALSE(probed.tags.contains(QStringLiteral("author"))) << c.what;

        // Stops the test on a wrong count, as the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(probed.chapters.size(), c.chapters.size()) << c.what;
        for (std::size_t i = 0; i < c.chapters.size(); ++i) {
            EXPECT_EQ(probed.chapters[i].title, c.chapters[i].title) << c.what << " #" << i;
            EXPECT_NEAR(probed.chapters[i].start, c.chapters[i].start, FrameSeconds)
                << c.what << " #" << i;
            EXPECT_NEAR(probed.chapters[i].end, c.chapters[i].end, FrameSeconds)
                << c.what << " #" << i;
        }
        // Still the iPod flavour; the chapters are a QuickTime text track beside picture and
        // sound, the form Apple's players read, and the cover an attached picture.
        EXPECT_TRUE(fileBytes(output).contains(IpodUuid)) << c.what;
        EXPECT_EQ(probed.tags.value(QStringLiteral("major_brand")).toString(),
                  QStringLiteral("M4V "));
        // Streams are listed in file order: picture, sound, chapter text, cover. The cover is thus
        // the second video stream, which the cover test addresses as v:1.
        EXPECT_EQ(fixtures::probe(output, QStringLiteral("stream=codec_type,codec_tag_string"))
                      .trimmed()
                      .toStdString(),
                  "codec_type=video\ncodec_tag_string=avc1\ncodec_type=audio\n"
                  "codec_tag_string=mp4a\ncodec_type=data\ncodec_tag_string=text\n"
                  "codec_type=video\ncodec_tag_string=[0][0][0][0]");
    }
}

TEST_F(QuodecCarried, LongTitleIsCutOnACharacterBoundary) {
    // Two ASCII letters, then two-byte letters up to 300 bytes: 255 bytes would end inside a
    // letter, so 254 are kept.
    QByteArray title("ab");
    // Two letters and 149 two-byte ones make 300 bytes. Of the 255 allowed, 253 are left after
    // "ab", room for 126 whole letters: 2 + 252 = 254.
    while (title.size() < 300) {
        title += "\xc3\xa9";
    }
    const QString output = path(QStringLiteral("long.mp4"));
    // Copies the streams of the plain clip and adds just the title, so the carried list must name
    // the title and the cover and nothing else.
    ASSERT_TRUE(ffmpeg({QStringLiteral("-i"), path(QStringLiteral("plain.flv")),
                        QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata"),
                        QStringLiteral("title=") + QString::fromUtf8(title),
                        path(QStringLiteral("long.flv"))}));
    EXPECT_EQ(convert(path(QStringLiteral("long.flv")), output), QStringLiteral("title, cover"));
    // Turned back into UTF-8 because the limit counts bytes; the length of a QString would count
    // each two-byte letter as one.
    const QByteArray got =
        probeOutput(output).tags.value(QStringLiteral("title")).toString().toUtf8();
    EXPECT_EQ(got.size(), 254);
    // A letter cut in half would have come back as a replacement character, and the result would
    // no longer be a prefix.
    EXPECT_TRUE(title.startsWith(got));
}

// With no title in the input, the output's file name without its extension becomes the title. That
// name is not reported as carried, so the list says "nothing" although a title tag is written.
TEST_F(QuodecCarried, FileWithoutMetadataIsNamedByItsOutput) {
    const QString output = path(QStringLiteral("My plain clip.mp4"));
    // The cover is turned off because it would be listed as carried too.
    EXPECT_EQ(convert(path(QStringLiteral("plain.flv")), output, {QStringLiteral("-nocover")}),
              QStringLiteral("nothing"));
    const Probed probed = probeOutput(output);
    // The output's name, never the part file's it was written under.
    EXPECT_EQ(probed.tags.value(QStringLiteral("title")).toString(),
              QStringLiteral("My plain clip"));
    EXPECT_TRUE(probed.chapters.empty());
    EXPECT_NEAR(probed.duration, 2.0, 0.05);
    EXPECT_FALSE(probed.tags.contains(QStringLiteral("artist")));
    EXPECT_FALSE(probed.tags.contains(QStringLiteral("date")));
    // Neither a chapter text track nor a cover may be added when there is nothing to put in them.
    EXPECT_EQ(fixtures::probe(output, QStringLiteral("stream=codec_type")).trimmed().toStdString(),
              "codec_type=video\ncodec_type=audio");
}

TEST_F(QuodecCarried, CoverIsAPictureThatIsNotBlack) {
    // Black for the first second of four, then white (or black again): the tenth of the range
    // is black, so the cover is a later picture, or none.
    const std::pair<const char*, const char*> clips[] = {{"blackstart.flv", "white"},
                                                         {"black.flv", "black"}};
    // Each clip is one second of black joined to three seconds of the second colour, four in all.
    // A tenth of that is 0.4 s, well inside the black.
    for (const auto& [name, rest] : clips) {
        ASSERT_TRUE(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("color=black:s=640x360:r=25:d=1[b];color=%1:s=640x360:"
                                           "r=25:d=3[t];[b][t]concat")
                                .arg(QString::fromLatin1(rest)),
                            QStringLiteral("-c:v"), QStringLiteral("flv1"),
                            path(QString::fromLatin1(name))}));
    }
    // A white picture such as a snapshot, given as the cover.
    ASSERT_TRUE(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("color=white:s=400x300"), QStringLiteral("-frames:v"),
                        QStringLiteral("1"), path(QStringLiteral("snapshot.bmp"))}));
    const QStringList given = {QStringLiteral("-cover"), path(QStringLiteral("snapshot.bmp"))};
    struct Case {
        const char* what;
        const char* input;
        QStringList args;
        int width; // 0: no cover
        int height;
    };
    // Heights follow from the shape of the picture: 640x360 at 320 wide is 180 high, the 400x300
    // snapshot is 240. Given pictures are mostly tried on the black clip, where a white cover
    // can't have come from the video. A given file that is missing falls back to a picture of the
    // clip, and -nocover wins over -cover.
    const std::vector<Case> cases = {
        {"iPod: at most 320 wide", "blackstart.flv", {}, 320, 180},
        {"plain MP4: its own size",
         "blackstart.flv",
         {QStringLiteral("-f"), QStringLiteral("mp4")},
         640,
         360},
        {"turned off", "blackstart.flv", {QStringLiteral("-nocover")}, 0, 0},
        {"nothing but black", "black.flv", {}, 0, 0},
        {"a picture given: at most 320 wide", "black.flv", given, 320, 240},
        {"a picture given: its own size", "black.flv",
         given + QStringList{QStringLiteral("-f"), QStringLiteral("mp4")}, 400, 300},
        {"the picture given is gone: one of the file's own",
         "blackstart.flv",
         {QStringLiteral("-cover"), path(QStringLiteral("gone.bmp"))},
         320,
         180},
        {"a picture given, turned off", "blackstart.flv",
         given + QStringList{QStringLiteral("-nocover")}, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString output = path(QStringLiteral("cover%1.mp4").arg(n++));
        const QString carried = convert(path(QString::fromLatin1(c.input)), output, c.args);
        // A cover is the one thing these inputs can have carried, so the list is that word or
        // "nothing".
        EXPECT_EQ(carried, c.width > 0 ? QStringLiteral("cover") : QStringLiteral("nothing"))
            << c.what;
        // Asks for the second video stream. An output without a cover has none, and the answer is
        // then empty.
        const QString covers =
            fixtures::probe(output, QStringLiteral("stream=width,height"), QStringLiteral("v:1"))
                .trimmed();
        if (c.width == 0) {
            EXPECT_TRUE(covers.isEmpty()) << c.what << covers.toStdString();
            // Without a cover there is no picture to unpack, and the mapping of 0:v:1 below would
            // fail.
            continue;
        }
        EXPECT_EQ(covers, QStringLiteral("width=%1\nheight=%2").arg(c.width).arg(c.height))
            << c.what;
        EXPECT_EQ(fixtures::probe(output, QStringLiteral("stream_disposition=attached_pic"),
                                  QStringLiteral("v:1"))
                      .trimmed(),
                  QStringLiteral("DISPOSITION:attached_pic=1"))
            << c.what;
        // The picture is the white one after the black second, or the one given.
        const QString raw = path(QStringLiteral("cover%1.gray").arg(n));
        // Decodes the cover alone to raw gray, one byte a pixel, so the size of the file proves
        // the size of the picture: 320x180 must give 57600 bytes.
        ASSERT_TRUE(
            ffmpeg({QStringLiteral("-i"), output, QStringLiteral("-map"), QStringLiteral("0:v:1"),
                    QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                    QStringLiteral("gray"), raw}));
        const QByteArray pixels = testfiles::readAll(raw);
        ASSERT_EQ(pixels.size(), c.width * c.height) << c.what;
        double sum = 0;
        for (char p : pixels) {
            // char may be signed, and bright pixels would then count as negative; the cast keeps
            // them in 0 to 255.
            sum += static_cast<unsigned char>(p);
        }
        // The mean is used, not single pixels, so small coding errors don't matter: white stays
        // far above 200 and black far below.
        EXPECT_GT(sum / pixels.size(), 200.0) << c.what;
        // "covr" is the MP4 metadata item for cover art.
        EXPECT_TRUE(fileBytes(output).contains("covr")) << c.what;
    }
}

} // namespace
