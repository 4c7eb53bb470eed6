/*
 * Pins down how a job record becomes a command for the converter, in two forms: a text with fixed
 * blanks and quotes, and a list of arguments, which carries a few options the text leaves out. The
 * tests start from a worked example, change some fields, call BuildConvertCommand and compare the
 * results. The call also writes back into the record, a new output name or the size that Auto
 * stands for, so each case needs a fresh record. Whether a file exists is answered by a function
 * passed in, so all but one test need no disk.
 */
#include "convert/convert_command.h"

#include "launch_token.h"
#include "qt_printers.h"
#include "records/conversion_error.h"
#include "records/job_list_model.h"
#include "records/start_record.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Stands right after the program name in the text and as the first argument in the list.
const QString Token = QString::fromLatin1(LaunchToken);

// The job of the first worked example: 400x300, 00:03:20, mpeg4, fitted into 320*240.
TStartRecord exampleOne() {
    // The range starts at zero and is as long as the source, so it reaches the end and the command
    // asks for 00:03:21, not 00:03:20. Copying and the cover are left at the record's defaults,
    // with which example one gets -copy and no cover option.
    TStartRecord r;
    r.SourcePath = QStringLiteral("/Videos/clip.flv");
    r.SourceDuration = QStringLiteral("00:03:20");
    r.StartTime = QStringLiteral("00:00:00");
    r.Duration = QStringLiteral("00:03:20");
    r.ProfileName = QStringLiteral("iPod (*.mp4)");
    r.OutputExt = QStringLiteral(".mp4");
    r.Width = 400;
    r.Height = 300;
    r.VideoSize = QStringLiteral("320*240");
    r.VFR = QStringLiteral("Auto");
    r.VideoCodec = QStringLiteral("mpeg4");
    r.VBR = QStringLiteral("1200 kbps");
    r.ASR = QStringLiteral("44100 Hz");
    r.AC = QStringLiteral("2 Channels Stereo");
    r.AudioCodec = QStringLiteral("libfaac");
    r.ABR = QStringLiteral("128 kbps");
    r.ZoomMode = 1;
    r.VolumePercent = 100;
    r.OutputPath = QStringLiteral("/Out/clip.mp4");
    return r;
}

// The second worked example: trimmed, h264, letterboxed, cropped, louder, name taken.
TStartRecord exampleTwo() {
    // Inherits the source length of 00:03:20, the 320*240 target and zoom mode 1. Its range ends
    // at 10 + 30 = 40 seconds, well before the source does, so its length is passed unchanged.
    TStartRecord r = exampleOne();
    r.SourcePath = QStringLiteral("/Videos/wide.flv");
    r.Width = 480;
    r.Height = 272;
    r.StartTime = QStringLiteral("00:00:10");
    r.Duration = QStringLiteral("00:00:30");
    r.VFR = QStringLiteral("25");
    r.VideoCodec = QStringLiteral("h264");
    r.VBR = QStringLiteral("512 kbps");
    r.AC = QStringLiteral("1 Channel Mono");
    r.ASR = QStringLiteral("22050 Hz");
    r.ABR = QStringLiteral("96 kbps");
    r.CropTop = QStringLiteral("8");
    r.VolumePercent = 150;
    r.OutputPath = QStringLiteral("/Out/wide.mp4");
    // A profile (or --no-copy) that forbids copying: every stream is encoded.
    r.CopyAllowed = false;
    return r;
}

// The set goes into the lambda by value, so the returned test stays valid after the list of paths
// is gone. The comparison is exact, letter case included.
FileExistsTest existing(const QStringList& paths) {
    const QSet<QString> set(paths.begin(), paths.end());
    return [set](const QString& path) { return set.contains(path); };
}

// Reports no path as taken, so an output path comes through as it was given.
const FileExistsTest Nothing = existing({});

// The frame-size part of a command: what lies between the threads option and the volume.
QString framePart(const QString& text) {
    // Both markers must be in the text, with these exact blanks. A wmv2 job has no threads option,
    // so this helper fits only jobs whose codec writes one; the tests here use it with mpeg4.
    const QString before = QStringLiteral(" -threads 3");
    const QString after = QStringLiteral("   -vol  ");
    const qsizetype from = text.indexOf(before) + before.size();
    return text.mid(from, text.indexOf(after) - from);
}

// True when `part` occurs in `list` as consecutive items.
bool containsRun(const QStringList& list, const QStringList& part) {
    // The bound lets the last possible start in and stops a part longer than the list before the
    // first round. An empty part matches at once.
    for (qsizetype i = 0; i + part.size() <= list.size(); ++i) {
        if (list.mid(i, part.size()) == part) {
            return true;
        }
    }
    return false;
}

TEST(ConvertCommand, WorkedExampleOne) {
    // 400x300 has the ratio of 320*240, so the picture fills the frame and no bars are written.
    // The two forms are not copies of each other: the text has -y, which the list lacks, and the
    // list has -copy and -clash number before the output path, which the text lacks.
    TStartRecord r = exampleOne();
    const ToolCommand command = BuildConvertCommand(r, Nothing);
    EXPECT_EQ(command.program, QStringLiteral("Quodec"));
    EXPECT_EQ(command.text,
              QStringLiteral("Quodec ") + Token +
                  QStringLiteral(" -y -i \"/Videos/clip.flv\"  -ss  00:00:00  -t  00:03:21"
                                 "  -vcodec  mpeg4  -b 1200k  -acodec  libfaac  -ac  2"
                                 "  -ar  44100 -ab 128k  -qscale 6 -threads 3  -s 320*240"
                                 "   -vol  100   \"/Out/clip.mp4\""));
    EXPECT_EQ(command.arguments, (QStringList{Token,          "-i",       "/Videos/clip.flv",
                                              "-ss",          "00:00:00", "-t",
                                              "00:03:21",     "-vcodec",  "mpeg4",
                                              "-b",           "1200k",    "-acodec",
                                              "libfaac",      "-ac",      "2",
                                              "-ar",          "44100",    "-ab",
                                              "128k",         "-qscale",  "6",
                                              "-threads",     "3",        "-s",
                                              "320*240",      "-vol",     "100",
                                              "-copy",        "-clash",   "number",
                                              "/Out/clip.mp4"}));
    EXPECT_EQ(r.OutputPath.text(), QStringLiteral("/Out/clip.mp4"));
    EXPECT_EQ(r.VideoSize.text(), QStringLiteral("320*240"));
}

// The second worked example with the cropped picture's proportions kept, and copying forbidden
// (no -copy): 480x272 less the top 8 rows is 480x264, so 320 wide it is 176 high, with bars of
// 32.
TEST(ConvertCommand, WorkedExampleTwo) {
    // The overload with a model and a row works on the record in that row and also keeps the
    // visible list in step, so one call is checked in three places: command, record and
    // destination cell. The codec name h264 turns into libx264, and in the text a second -y
    // follows it that the list does not get.
    JobListModel model;
    const int row = model.appendRow({QStringLiteral("wide.flv"), QStringLiteral("5 MB"),
                                     QStringLiteral("00:01:00"), QStringLiteral("wide.mp4"),
                                     QStringLiteral("ready")},
                                    std::make_unique<TStartRecord>(exampleTwo()));
    const ToolCommand command =
        BuildConvertCommand(model, row, existing({QStringLiteral("/Out/wide.mp4")}));
    EXPECT_EQ(command.text,
              QStringLiteral("Quodec ") + Token +
                  QStringLiteral(" -y -i \"/Videos/wide.flv\"  -ss  00:00:10  -t  00:00:30"
                                 " -vcodec libx264  -y  -b 512k  -r  25  -acodec  libfaac"
                                 "  -ac  1  -ar  22050 -ab 96k  -qscale 6 -threads 3"
                                 "  -padtop 32  -padbottom 32  -s 320*176  -croptop  8"
                                 "   -vol  150   \"/Out/wide-1.mp4\""));
    EXPECT_EQ(command.arguments, (QStringList{Token,
                                              "-i",
                                              "/Videos/wide.flv",
                                              "-ss",
                                              "00:00:10",
                                              "-t",
                                              "00:00:30",
                                              "-vcodec",
                                              "libx264",
                                              "-b",
                                              "512k",
                                              "-r",
                                              "25",
                                              "-acodec",
                                              "libfaac",
                                              "-ac",
                                              "1",
                                              "-ar",
                                              "22050",
                                              "-ab",
                                              "96k",
                                              "-qscale",
                                              "6",
                                              "-threads",
                                              "3",
                                              "-padtop",
                                              "32",
                                              "-padbottom",
                                              "32",
                                              "-s",
                                              "320*176",
                                              "-croptop",
                                              "8",
                                              "-vol",
                                              "150",
                                              "-clash",
                                              "number",
                                              "/Out/wide-1.mp4"}));
    // /Out/wide.mp4 is reported as taken, so -1 goes in before the extension. The record holds the
    // whole path, the cell only the file name.
    EXPECT_EQ(model.record(row).OutputPath.text(), QStringLiteral("/Out/wide-1.mp4"));
    EXPECT_EQ(model.cell(row, JobListModel::DestinationColumn), QStringLiteral("wide-1.mp4"));
}

// Takes a fresh first example, applies a small change and looks for pieces of the result. The
// blanks inside the expected pieces count, since the text is matched literally. Values are matched
// by exact spelling: Auto drops the -r option while auto is passed on, and H264 is not turned into
// libx264.
TEST(ConvertCommand, SettingsPieces) {
    struct Case {
        const char* name;
        std::function<void(TStartRecord&)> change;
        QStringList present;     // text pieces that must appear
        QStringList absent;      // text pieces that must not appear
        QStringList argumentRun; // consecutive arguments that must appear
    };
    // A rate or sample rate without its unit leaves its option out instead of failing: 1200 gives
    // no -b, 44100 gives no -ar. The unit may touch the number, so 1200kbps gives -b 1200k.
    // Without an audio bit rate -qscale goes too. An empty audio codec still takes its place as an
    // empty argument, or -ac would stand where the codec's name belongs.
    const Case cases[] = {
        {"VFR Auto writes no -r", [](TStartRecord&) {}, {}, {"-r "}, {}},
        {"VFR number",
         [](TStartRecord& r) { r.VFR = QStringLiteral("25"); },
         {"  -r  25"},
         {},
         {"-r", "25"}},
        {"VFR auto is not Auto",
         [](TStartRecord& r) { r.VFR = QStringLiteral("auto"); },
         {"  -r  auto"},
         {},
         {"-r", "auto"}},
        {"wmv2 writes no threads",
         [](TStartRecord& r) { r.VideoCodec = QStringLiteral("wmv2"); },
         {"  -vcodec  wmv2"},
         {"-threads"},
         {"-vcodec", "wmv2"}},
        {"h264 letter case counts",
         [](TStartRecord& r) { r.VideoCodec = QStringLiteral("H264"); },
         {"  -vcodec  H264"},
         {"libx264"},
         {"-vcodec", "H264"}},
        {"wma becomes wmav2",
         [](TStartRecord& r) { r.AudioCodec = QStringLiteral("wma"); },
         {"  -b 1200k -acodec  wmav2  -ac  2"},
         {},
         {"-acodec", "wmav2", "-ac"}},
        {"empty audio codec kept as an empty argument",
         [](TStartRecord& r) { r.AudioCodec = QString(); },
         {"  -acodec    -ac  2"},
         {},
         {"-acodec", "", "-ac", "2"}},
        {"bit rate without a blank keeps every digit",
         [](TStartRecord& r) { r.VBR = QStringLiteral("1200kbps"); },
         {"  -b 1200k"},
         {},
         {"-b", "1200k"}},
        {"bit rate without kbps",
         [](TStartRecord& r) { r.VBR = QStringLiteral("1200"); },
         {},
         {"-b "},
         {}},
        {"empty sample rate", [](TStartRecord& r) { r.ASR = QString(); }, {}, {"-ar"}, {}},
        {"sample rate without Hz",
         [](TStartRecord& r) { r.ASR = QStringLiteral("44100"); },
         {},
         {"-ar"},
         {}},
        {"sample rate that is only the unit",
         [](TStartRecord& r) { r.ASR = QStringLiteral("Hz"); },
         {},
         {"-ar"},
         {}},
        {"sample rate",
         [](TStartRecord& r) { r.ASR = QStringLiteral("8000 Hz"); },
         {"  -ar  8000 -ab"},
         {},
         {"-ar", "8000"}},
        {"audio bit rate without kbps",
         [](TStartRecord& r) { r.ABR = QString(); },
         {},
         {"-ab", "-qscale"},
         {}},
        {"audio bit rate",
         [](TStartRecord& r) { r.ABR = QStringLiteral("96 kbps"); },
         {" -ab 96k  -qscale 6 -threads"},
         {},
         {"-ab", "96k", "-qscale", "6"}},
        {"mono",
         [](TStartRecord& r) { r.AC = QStringLiteral("1 Channel Mono"); },
         {"  -ac  1"},
         {},
         {"-ac", "1"}},
        {"duration cut to eight characters",
         [](TStartRecord& r) { r.Duration = QStringLiteral("00:00:30.50"); },
         {"  -t  00:00:30  "},
         {"30.50"},
         {"-t", "00:00:30"}},
        // The probe keeps whole seconds: a range up to the source's end gets one more, so
        // the fraction after the last whole second is converted too; other ranges stay exact.
        {"a range trimmed at its start still reaches the end",
         [](TStartRecord& r) {
             // 60 s + 140 s = 200 s, the source's 00:03:20, so the range touches the end and -t
             // becomes 00:02:21.
             r.StartTime = QStringLiteral("00:01:00");
             r.Duration = QStringLiteral("00:02:20");
         },
         {"  -ss  00:01:00  -t  00:02:21  "},
         {},
         {"-t", "00:02:21"}},
        {"a range that ends before the source's end is exact",
         [](TStartRecord& r) {
             // 60 s + 139 s = 199 s, one second short of the end, so nothing is added.
             r.StartTime = QStringLiteral("00:01:00");
             r.Duration = QStringLiteral("00:02:19");
         },
         {"  -ss  00:01:00  -t  00:02:19  "},
         {},
         {"-t", "00:02:19"}},
        {"a source of unknown length keeps the job's length",
         [](TStartRecord& r) { r.SourceDuration = QStringLiteral("--:--:--"); },
         {"  -t  00:03:20  "},
         {},
         {"-t", "00:03:20"}},
        {"a length of 100 hours or more is passed whole",
         [](TStartRecord& r) { r.Duration = QStringLiteral("123:04:05"); },
         {"  -t  123:04:05  "},
         {},
         {"-t", "123:04:05"}},
        {"xvid writes the aspect of the fitted frame",
         [](TStartRecord& r) {
             // Replaces the whole record: the first example fills its frame, while here 480x264
             // fits as 320*176 with bars. The aspect is written from that picture, not from the
             // 320*240 frame around it.
             r = exampleTwo();
             r.VideoCodec = QStringLiteral("xvid");
         },
         {"  -s 320*176  -aspect  320:176  -croptop  8"},
         {},
         {"-aspect", "320:176"}},
        {"crops top and bottom",
         [](TStartRecord& r) {
             r.CropTop = QStringLiteral("8");
             r.CropBottom = QStringLiteral("4");
         },
         {"  -croptop  8  -cropbottom  4   -vol"},
         {"-cropleft", "-cropright"},
         {"-croptop", "8", "-cropbottom", "4", "-vol"}},
        {"all four crops in order",
         [](TStartRecord& r) {
             // Four different values, so that two swapped edges would show. The order written is
             // top, left, right, bottom.
             r.CropTop = QStringLiteral("1");
             r.CropLeft = QStringLiteral("2");
             r.CropRight = QStringLiteral("3");
             r.CropBottom = QStringLiteral("4");
         },
         {"  -croptop  1  -cropleft  2  -cropright  3  -cropbottom  4"},
         {},
         {"-croptop", "1", "-cropleft", "2", "-cropright", "3", "-cropbottom", "4"}},
        {"volume",
         [](TStartRecord& r) { r.VolumePercent = 35; },
         {"   -vol  35   \""},
         {},
         {"-vol", "35"}},
        // The cover is told in the arguments only; the text stays the design's.
        {"a profile without a cover",
         [](TStartRecord& r) { r.Cover = false; },
         {},
         {"cover"},
         {"-vol", "100", "-nocover", "-copy", "-clash"}},
        {"the snapshot is the cover",
         [](TStartRecord& r) { r.CoverPicture = QStringLiteral("/Shots/clip.flv-5.bmp"); },
         {},
         {"cover", "Shots"},
         {"-vol", "100", "-cover", "/Shots/clip.flv-5.bmp", "-copy", "-clash"}},
        {"no cover wins over the snapshot",
         [](TStartRecord& r) {
             r.Cover = false;
             r.CoverPicture = QStringLiteral("/Shots/clip.flv-5.bmp");
         },
         {},
         {},
         {"-vol", "100", "-nocover", "-copy", "-clash"}},
    };
    for (const Case& c : cases) {
        TStartRecord r = exampleOne();
        c.change(r);
        const ToolCommand command = BuildConvertCommand(r, Nothing);
        for (const QString& piece : c.present) {
            EXPECT_TRUE(command.text.contains(piece)) << c.name << ": no [" << piece.toStdString()
                                                      << "] in " << command.text.toStdString();
        }
        for (const QString& piece : c.absent) {
            EXPECT_FALSE(command.text.contains(piece))
                << c.name << ": [" << piece.toStdString() << "] in " << command.text.toStdString();
        }
        if (!c.argumentRun.isEmpty()) {
            EXPECT_TRUE(containsRun(command.arguments, c.argumentRun))
                << c.name << ": " << command.arguments.join(QLatin1Char('|')).toStdString();
        }
    }
}

// The zoom modes are 0 for full screen, 1 for the source's proportions, 2 for 16:9 and 3 for 4:3.
// Modes 1 to 3 scale one side, round it to a whole number with halves going to the even one, then
// raise an odd result by one. For 4:3 in 480*320 that is 320 * 4 / 3 = 426.67, then 427, then 428,
// which leaves 52 columns, 26 for each side.
TEST(ConvertCommand, FrameSizeAndBars) {
    struct Case {
        const char* name;
        int zoom;
        const char* videoSize;
        int width, height; // the source's
        const char* frame; // the frame-size part of the text
        // What the record's VideoSize reads after the call: Auto or an empty text is replaced by
        // the source size joined with x, while the other sizes keep their spelling, even where the
        // command writes an x as *.
        const char* storedSize;
    };
    // Mode 1 keeps the first bar even and gives the rest to the second: 640x360 in 330*240 is 330
    // * 360 / 640 = 185.6, so 186 rows; 54 are left, half is 27, and the bars become 26 and 28.
    // Mode 2 splits the same 54 into 27 and 27. Mode 0 writes a size only when it is spelled with
    // *, and it does no fitting, so a height of 0 passes through.
    const Case cases[] = {
        {"full screen with *", 0, "320*240", 400, 300, "  -s 320*240", "320*240"},
        {"full screen with x", 0, "320x240", 400, 300, "", "320x240"},
        {"full screen, Auto", 0, "Auto", 400, 300, "", "400x300"},
        {"keep, Auto takes the source size", 1, "Auto", 400, 300, "  -s 400*300", "400x300"},
        {"keep, empty size takes the source size", 1, "", 400, 300, "  -s 400*300", "400x300"},
        {"keep, same ratio", 1, "320*240", 400, 300, "  -s 320*240", "320*240"},
        {"keep, taller target: bars share what the picture leaves", 1, "330*240", 640, 360,
         "  -padtop 26  -padbottom 28  -s 330*186", "330*240"},
        {"keep, example two: bars of 30 would make 242 rows", 1, "320*240", 480, 272,
         "  -padtop 28  -padbottom 30  -s 320*182", "320*240"},
        {"keep, wider target: side bars", 1, "320*240", 300, 300,
         "  -padleft 40  -padright 40  -s 240*240", "320*240"},
        {"keep, x separator", 1, "320x240", 640, 360, "  -padtop 30  -padbottom 30  -s 320*180",
         "320x240"},
        {"keep, half goes to even width", 1, "100*3", 300, 200,
         "  -padleft 48  -padright 48  -s 4*3", "100*3"},
        {"16:9, top bars stay odd", 2, "330*240", 640, 360,
         "  -padtop 27  -padbottom 27  -s 330*186", "330*240"},
        {"16:9, side bars", 2, "400*200", 640, 480, "  -padleft 22  -padright 22  -s 356*200",
         "400*200"},
        {"16:9 exactly", 2, "320*180", 640, 480, "  -s 320*180", "320*180"},
        {"16:9, half goes to even height", 2, "40*40", 640, 480,
         "  -padtop 9  -padbottom 9  -s 40*22", "40*40"},
        {"4:3, side bars", 3, "480*320", 640, 480, "  -padleft 26  -padright 26  -s 428*320",
         "480*320"},
        {"4:3 exactly", 3, "400*300", 640, 480, "  -s 400*300", "400*300"},
        {"4:3, odd top bars", 3, "322*300", 640, 480, "  -padtop 29  -padbottom 29  -s 322*242",
         "322*300"},
        {"4:3, even top bars", 3, "320*320", 640, 480, "  -padtop 40  -padbottom 40  -s 320*240",
         "320*320"},
        {"unknown zoom mode", 7, "320*240", 400, 300, "", "320*240"},
        {"full screen with a zero height", 0, "320*0", 400, 300, "  -s 320*0", "320*0"},
    };
    for (const Case& c : cases) {
        TStartRecord r = exampleOne();
        r.ZoomMode = c.zoom;
        r.VideoSize = QString::fromLatin1(c.videoSize);
        r.Width = c.width;
        r.Height = c.height;
        const ToolCommand command = BuildConvertCommand(r, Nothing);
        EXPECT_EQ(framePart(command.text), QString::fromLatin1(c.frame)) << c.name;
        EXPECT_EQ(r.VideoSize.text(), QString::fromLatin1(c.storedSize)) << c.name;
        // The argument form carries the same frame size.
        const qsizetype s = command.arguments.indexOf(QStringLiteral("-s"));
        const QString frame = QString::fromLatin1(c.frame);
        // In this table the size is the last thing in the frame part, so all that follows "-s " is
        // the value; 3 is the length of that piece. ASSERT_GE stops the test before at(s + 1)
        // could take an unrelated argument.
        if (frame.contains(QStringLiteral("-s "))) {
            ASSERT_GE(s, 0) << c.name;
            EXPECT_EQ(command.arguments.at(s + 1),
                      frame.mid(frame.indexOf(QStringLiteral("-s ")) + 3))
                << c.name;
        } else {
            EXPECT_EQ(s, -1) << c.name;
        }
    }
}

// Common video-site sizes under the built-in profiles' sizes in every mode with bars: the picture
// and its bars make the profile's frame exactly, the picture with even sides, as the players
// require. (An odd first bar of modes 2 and 3 is the tool's to move.)
TEST(ConvertCommand, PictureAndBarsMakeTheProfileSizeExactly) {
    // Twenty sources, four profiles and three modes make 240 commands. The sources include odd
    // sides such as 401x294 and an upright picture, 360x640, where rounding the picture and
    // splitting the bars could easily miss the frame by a pixel or two.
    const std::pair<int, int> sources[] = {
        {400, 226}, {426, 240}, {424, 240},  {400, 224}, {384, 284}, {401, 294}, {480, 368},
        {360, 640}, {454, 340}, {432, 275},  {425, 318}, {720, 576}, {320, 240}, {640, 360},
        {176, 144}, {352, 288}, {1280, 720}, {450, 360}, {400, 300}, {512, 384}};
    const std::pair<int, int> profiles[] = {{320, 240}, {640, 480}, {480, 320}, {640, 360}};
    // An absent option counts as 0, so a picture without bars on one axis can go through the same
    // sum. An option that is present must have a value behind it.
    const auto value = [](const QStringList& args, const QString& option) {
        const qsizetype at = args.indexOf(option);
        return at < 0 ? 0 : args.at(at + 1).toInt();
    };
    for (const auto& [width, height] : sources) {
        for (const auto& [targetWidth, targetHeight] : profiles) {
            for (const int zoom : {1, 2, 3}) {
                TStartRecord r = exampleOne();
                r.ZoomMode = zoom;
                r.VideoSize = QStringLiteral("%1*%2").arg(targetWidth).arg(targetHeight);
                r.Width = width;
                r.Height = height;
                const QStringList args = BuildConvertCommand(r, Nothing).arguments;
                const QString size = args.at(args.indexOf(QStringLiteral("-s")) + 1);
                const int pictureWidth = size.section(QLatin1Char('*'), 0, 0).toInt();
                const int pictureHeight = size.section(QLatin1Char('*'), 1, 1).toInt();
                const int left = value(args, QStringLiteral("-padleft"));
                const int top = value(args, QStringLiteral("-padtop"));
                const std::string where = std::to_string(width) + "x" + std::to_string(height) +
                                          " as " + r.VideoSize.text().toStdString() + " in mode " +
                                          std::to_string(zoom);
                // 400x226 for 320*240 in mode 1: 320 * 226 / 400 = 180.8, so 181 and then 182
                // rows, with bars of 28 and 30, and 28 + 182 + 30 = 240. The upright 360x640 gets
                // 240 * 360 / 640 = 135, raised to 136 columns, and 92 + 136 + 92 = 320.
                EXPECT_EQ(left + pictureWidth + value(args, QStringLiteral("-padright")),
                          targetWidth)
                    << where;
                EXPECT_EQ(top + pictureHeight + value(args, QStringLiteral("-padbottom")),
                          targetHeight)
                    << where;
                EXPECT_EQ(pictureWidth % 2, 0) << where;
                EXPECT_EQ(pictureHeight % 2, 0) << where;
            }
        }
    }
}

// "Keep Original" keeps the proportions of what the crop leaves; the other modes, and every
// job without a crop, are untouched by it.
TEST(ConvertCommand, CropDecidesTheKeptProportions) {
    struct Case {
        const char* name;
        int zoom;
        const char* videoSize;
        int width, height;    // the source's
        // An empty text means no crop on that edge and writes no option for it.
        const char* crops[4]; // top, left, right, bottom
        const char* frame;    // the frame-size and crop part of the text
    };
    // 640x480 less 60 rows at the top and bottom is 640x360, which fits 320*240 as 320*180 with
    // bars of 30. With Auto the frame stays 640*480, the size before the crop, so the same picture
    // gets bars of 60. Cutting only 2 rows from 400x300 gives 320 * 298 / 400 = 238.4, so 238
    // rows; half of the 2 rows left is 1, which goes down to an even 0 and leaves 2 below.
    const Case cases[] = {
        {"keep, bars of a 16:9 picture cropped away",
         1,
         "320*240",
         640,
         480,
         {"60", "", "", "60"},
         "  -padtop 30  -padbottom 30  -s 320*180  -croptop  60  -cropbottom  60"},
        {"keep, same source without crop",
         1,
         "320*240",
         640,
         480,
         {"", "", "", ""},
         "  -s 320*240"},
        {"keep, sides cropped to a square",
         1,
         "320*240",
         640,
         480,
         {"", "80", "80", ""},
         "  -padleft 40  -padright 40  -s 240*240  -cropleft  80  -cropright  80"},
        {"keep, one odd edge",
         1,
         "320*240",
         400,
         300,
         {"2", "", "", ""},
         "  -padtop 0  -padbottom 2  -s 320*238  -croptop  2"},
        {"keep, Auto is the uncropped source size",
         1,
         "Auto",
         640,
         480,
         {"60", "", "", "60"},
         "  -padtop 60  -padbottom 60  -s 640*360  -croptop  60  -cropbottom  60"},
        {"full screen with crop",
         0,
         "320*240",
         640,
         480,
         {"60", "", "", "60"},
         "  -s 320*240  -croptop  60  -cropbottom  60"},
        {"16:9 with crop",
         2,
         "320*240",
         640,
         480,
         {"60", "", "", "60"},
         "  -padtop 30  -padbottom 30  -s 320*180  -croptop  60  -cropbottom  60"},
        {"4:3 with crop",
         3,
         "320*240",
         640,
         480,
         {"", "80", "80", ""},
         "  -s 320*240  -cropleft  80  -cropright  80"},
    };
    for (const Case& c : cases) {
        TStartRecord r = exampleOne();
        r.ZoomMode = c.zoom;
        r.VideoSize = QString::fromLatin1(c.videoSize);
        r.Width = c.width;
        r.Height = c.height;
        r.CropTop = QString::fromLatin1(c.crops[0]);
        r.CropLeft = QString::fromLatin1(c.crops[1]);
        r.CropRight = QString::fromLatin1(c.crops[2]);
        r.CropBottom = QString::fromLatin1(c.crops[3]);
        EXPECT_EQ(framePart(BuildConvertCommand(r, Nothing).text), QString::fromLatin1(c.frame))
            << c.name;
    }

    // A crop that leaves no picture cannot be fitted.
    TStartRecord r = exampleOne();
    // 50 columns from each side take the whole width of 100, leaving nothing to scale from, and
    // the job is refused with ConvertCommandError rather than given a size of zero.
    r.Width = 100;
    r.Height = 100;
    r.CropLeft = QStringLiteral("50");
    r.CropRight = QStringLiteral("50");
    EXPECT_THROW(BuildConvertCommand(r, Nothing), ConvertCommandError);
}

// A source of sound only: its sound alone, with the profile's audio settings, in AAC, and no
// picture option whatever the zoom mode, crop and video settings say.
TEST(ConvertCommand, SoundOnlySourceGetsNoPictureOptions) {
    // What follows the audio codec in these commands. Nothing stands between the threads option
    // and the volume, where a job with a picture has its size, bars and crops.
    const QString tail = QStringLiteral("  -ac  2  -ar  44100 -ab 128k  -qscale 6 -threads 3"
                                        "   -vol  100   \"/Out/radio.m4a\"");
    struct Case {
        const char* name;
        const char* audioCodec;
        const char* videoCodec;
        int zoom;
        // wma is replaced by libfaac here, unlike in a job with a picture, where it becomes wmav2;
        // libfaac and aac are kept.
        const char* acodecText;
    };
    const Case cases[] = {
        {"keep original", "libfaac", "mpeg4", 1, "  -acodec  libfaac"},
        {"h264, 16:9", "libfaac", "h264", 2, "  -acodec  libfaac"},
        {"xvid, full screen", "aac", "xvid", 0, "  -acodec  aac"},
        {"a profile with other sound", "wma", "wmv2", 1, "  -acodec  libfaac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStartRecord r = exampleOne();
        // Width and height of 0 alone do not mean sound only: the first example's known length of
        // 00:03:20 is needed too. With an unknown length the same sizes are refused, as the test
        // of failing numbers below shows.
        r.Width = 0;
        r.Height = 0;
        r.VideoSize = QStringLiteral("Auto");
        r.AudioCodec = QString::fromLatin1(c.audioCodec);
        r.VideoCodec = QString::fromLatin1(c.videoCodec);
        r.ZoomMode = c.zoom;
        // The crop and the cover picture would add options to a job with a picture; here they must
        // have no effect.
        r.CropTop = QStringLiteral("8");
        r.CoverPicture = QStringLiteral("/Shots/clip.flv-5.bmp");
        r.OutputExt = QStringLiteral(".m4a");
        r.OutputPath = QStringLiteral("/Out/radio.m4a");
        const ToolCommand command = BuildConvertCommand(r, Nothing);
        const QString head =
            QStringLiteral("Quodec ") + Token +
            QStringLiteral(" -y -i \"/Videos/clip.flv\"  -ss  00:00:00  -t  00:03:21");
        // wmv2 leaves out the threads option even though no video codec is written. The tail is
        // copied first because remove() changes the string it is called on.
        EXPECT_EQ(command.text, head + QString::fromLatin1(c.acodecText) +
                                    (QString::fromLatin1(c.videoCodec) == QStringLiteral("wmv2")
                                         ? QString(tail).remove(QStringLiteral(" -threads 3"))
                                         : tail));
        // Whole arguments are compared, so -b does not match the -ab that belongs here.
        for (const char* option : {"-vcodec", "-b", "-r", "-s", "-aspect", "-croptop", "-padtop",
                                   "-padleft", "-cover"}) {
            EXPECT_FALSE(command.arguments.contains(QString::fromLatin1(option))) << option;
        }
        EXPECT_EQ(r.VideoSize.text(), QStringLiteral("Auto"));
    }
}

TEST(ConvertCommand, NumbersThatCannotBeComputedThrowAndLeaveTheRecord) {
    struct Case {
        const char* name;
        int zoom;
        const char* videoSize;
        int width, height;
        // Text that does not parse as a number gives ConversionError; numbers that parse but leave
        // nothing to divide by or fit into give ConvertCommandError.
        bool numberError; // ConversionError, else ConvertCommandError
    };
    // Mode 0 also reads the size, even one with x for which it writes no -s, so a missing number
    // fails there too. A height of 0 is refused in the modes that fit a picture, while mode 0
    // passes it on.
    const Case cases[] = {
        {"nothing after *", 1, "320*", 400, 300, true},
        {"nothing before *", 1, "*240", 400, 300, true},
        {"not a number", 0, "abc*240", 400, 300, true},
        {"nothing after x, full screen", 0, "320x", 400, 300, true},
        {"height 0, keep", 1, "320*0", 400, 300, false},
        {"height 0, 16:9", 2, "320*0", 400, 300, false},
        {"height 0, 4:3", 3, "320*0", 400, 300, false},
        {"unknown source size, keep", 1, "320*240", 0, 0, false},
        {"unknown source height, keep", 1, "320*240", 400, 0, false},
        {"Auto with unknown source size", 1, "Auto", 0, 0, false},
        {"box not a number", 1, "<=big*720", 400, 300, true},
        {"box of height 0", 1, "<=1280*0", 400, 300, false},
    };
    for (const Case& c : cases) {
        TStartRecord r = exampleOne();
        // A probe that printed nothing: a 0x0 source is not known to be sound only.
        r.SourceDuration = QStringLiteral("--:--:--");
        r.ZoomMode = c.zoom;
        r.VideoSize = QString::fromLatin1(c.videoSize);
        r.Width = c.width;
        r.Height = c.height;
        // The output name is taken, so a successful call would rename it. Finding the old name
        // afterwards shows that a failed call leaves no half of its changes in the record.
        const FileExistsTest taken = existing({QStringLiteral("/Out/clip.mp4")});
        if (c.numberError) {
            EXPECT_THROW(BuildConvertCommand(r, taken), ConversionError) << c.name;
        } else {
            EXPECT_THROW(BuildConvertCommand(r, taken), ConvertCommandError) << c.name;
        }
        EXPECT_EQ(r.VideoSize.text(), QString::fromLatin1(c.videoSize)) << c.name;
        EXPECT_EQ(r.OutputPath.text(), QStringLiteral("/Out/clip.mp4")) << c.name;
    }
}

// The general MP4 form: a codec name of its own, a constant quality instead of a rate, and
// a box the picture is shrunk into instead of a frame size.
TEST(ConvertCommand, ConstantQualityAndBoxOfTheGeneralMp4Form) {
    struct Case {
        const char* codec;
        const char* vbr;
        const char* videoSize;
        QStringList runs;   // consecutive arguments that must appear
        QStringList absent; // arguments that must not appear
    };
    // avc and hevc bring -f mp4 and become libx264 and libx265; mpeg4 stays itself and gets no -f.
    // Quality 23 turns into -crf 23 in place of -b, and for avc and hevc -qscale goes as well. A
    // box such as <=1280*720 is handed on as -fit 1280x720, with x in place of *, and neither -s
    // nor bars are written for it.
    const Case cases[] = {
        {"avc",
         "Quality 23",
         "<=1280*720",
         {"-f mp4 -vcodec libx264", "-crf 23", "-fit 1280x720", "-ab 128k -threads"},
         {"-b", "-s", "-qscale", "-padtop", "-padleft"}},
        {"hevc",
         "Quality 28",
         "400x300",
         {"-f mp4 -vcodec libx265", "-crf 28", "-s 400*300"},
         {"-b", "-fit", "-qscale"}},
        // A rate still asks for a rate in the general form, and a box keeps no bars.
        {"avc", "2000 kbps", "<=640x360", {"-vcodec libx264 -b 2000k", "-fit 640x360"}, {"-crf"}},
        // An encoder without constant quality keeps its fixed quantiser.
        {"mpeg4", "Quality 5", "320*240", {"-vcodec mpeg4 -crf 5", "-qscale 6"}, {"-f", "-b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.vbr + " " + c.videoSize);
        TStartRecord r = exampleOne();
        r.VideoCodec = QString::fromLatin1(c.codec);
        r.VBR = QString::fromLatin1(c.vbr);
        r.VideoSize = QString::fromLatin1(c.videoSize);
        const ToolCommand command = BuildConvertCommand(r, Nothing);
        // A plain search finds runs of several arguments in the joined list. Absent options are
        // looked up in the list itself, where -b cannot be confused with -ab.
        const QString joined = command.arguments.join(QLatin1Char(' '));
        for (const QString& run : c.runs) {
            EXPECT_TRUE(joined.contains(run))
                << run.toStdString() << " in " << joined.toStdString();
            // The text says the same, blanks aside.
            EXPECT_TRUE(command.text.simplified().contains(run)) << command.text.toStdString();
        }
        for (const QString& option : c.absent) {
            EXPECT_FALSE(command.arguments.contains(option)) << option.toStdString();
        }
        // The box stays in the job as chosen.
        if (QString::fromLatin1(c.videoSize).startsWith(QStringLiteral("<="))) {
            EXPECT_EQ(r.VideoSize.text(), QString::fromLatin1(c.videoSize));
        }
    }
}

// A rate without kbps only loses its option, but one that ends in kbps must have a whole number
// before it, or the job is refused with a reason that quotes the text. That holds for kbps alone
// as well, unlike a bare Hz, which is passed over. Quality must lie in 0 to 51, so 52 is the first
// figure above the range.
TEST(ConvertCommand, ABitRateThatCannotBeReadRefusesTheJob) {
    const std::pair<const char*, const char*> cases[] = {
        {"fast kbps", "its video bit rate \"fast kbps\" is not a whole number of kbps"},
        {"1.5 kbps", "its video bit rate \"1.5 kbps\" is not a whole number of kbps"},
        {"kbps", "its video bit rate \"kbps\" is not a whole number of kbps"},
        {"Quality 52", "its quality \"Quality 52\" is not a figure from 0 to 51"},
    };
    for (const auto& [rate, reason] : cases) {
        TStartRecord r = exampleOne();
        r.VBR = QString::fromLatin1(rate);
        try {
            BuildConvertCommand(r, Nothing);
            ADD_FAILURE() << rate;
        } catch (const ConvertCommandError& error) {
            EXPECT_EQ(error.reason(), QString::fromLatin1(reason));
        }
    }
    TStartRecord r = exampleOne();
    r.ABR = QStringLiteral("x kbps");
    EXPECT_THROW(BuildConvertCommand(r, Nothing), ConvertCommandError);
}

// A taken name gets -1 before its extension, and the result is tried again as a new name, so the
// second clash gives clip-1-1, not clip-2. The extension is taken from the end of the path: the
// folder a.mp4s is left alone, .MP4 keeps its letters though the record says .mp4, and a name
// without an extension gets -1 at its end.
TEST(ConvertCommand, OutputNameRule) {
    struct Case {
        const char* name;
        QString path;
        QString ext;
        QStringList taken;
        QString expected;
    };
    const Case cases[] = {
        {"free", "/Out/clip.mp4", ".mp4", {}, "/Out/clip.mp4"},
        {"taken once", "/Out/clip.mp4", ".mp4", {"/Out/clip.mp4"}, "/Out/clip-1.mp4"},
        {"taken twice",
         "/Out/clip.mp4",
         ".mp4",
         {"/Out/clip.mp4", "/Out/clip-1.mp4"},
         "/Out/clip-1-1.mp4"},
        {"folder named like the extension",
         "/Out/a.mp4s/clip.mp4",
         ".mp4",
         {"/Out/a.mp4s/clip.mp4"},
         "/Out/a.mp4s/clip-1.mp4"},
        {"name edited to another extension",
         "/Out/clip.MP4",
         ".mp4",
         {"/Out/clip.MP4"},
         "/Out/clip-1.MP4"},
        {"no extension at all", "/Out/clip", ".mp4", {"/Out/clip"}, "/Out/clip-1"},
    };
    for (const Case& c : cases) {
        TStartRecord r = exampleOne();
        r.OutputPath = c.path;
        r.OutputExt = c.ext;
        const ToolCommand command = BuildConvertCommand(r, existing(c.taken));
        EXPECT_EQ(r.OutputPath.text(), c.expected) << c.name;
        EXPECT_EQ(command.arguments.last(), c.expected) << c.name;
        EXPECT_TRUE(command.text.endsWith(QStringLiteral("   \"") + c.expected + QLatin1Char('"')))
            << c.name;
    }
}

TEST(ConvertCommand, NoFreeOutputNameThrowsInsteadOfLooping) {
    TStartRecord r = exampleOne();
    // 5 characters of folder, 246 of name and 4 of extension make 255. Each attempt would add two
    // more, and the function below says every name is taken, so the search can end only by giving
    // up.
    r.OutputPath =
        QStringLiteral("/Out/") + QString(246, QLatin1Char('n')) + QStringLiteral(".mp4");
    ASSERT_EQ(r.OutputPath.text().size(), 255);
    const QString before = r.OutputPath;
    EXPECT_THROW(BuildConvertCommand(r, [](const QString&) { return true; }), ConvertCommandError);
    EXPECT_EQ(r.OutputPath.text(), before);
}

TEST(ConvertCommand, ExistingFilesOnDisk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString taken = dir.filePath(QStringLiteral("clip.mp4"));
    QFile file(taken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A dangling link is taken too: the tool would write through it.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")),
                            dir.filePath(QStringLiteral("clip-1.mp4"))));

    TStartRecord r = exampleOne();
    r.OutputPath = taken;
    // Without a second argument the real disk is asked. QFile::exists alone answers false for a
    // link whose target is missing, so the check has to look for the link itself. clip.mp4 is
    // taken by the file and clip-1.mp4 by the link, which leaves clip-1-1.mp4.
    BuildConvertCommand(r);
    EXPECT_EQ(r.OutputPath.text(), dir.filePath(QStringLiteral("clip-1-1.mp4")));
}

TEST(ConvertCommand, PathsAreWholeArguments) {
    TStartRecord r = exampleOne();
    // Quotes, blanks and words that look like options sit inside the paths. In the list each path
    // stays one item, so no part of it is split off or stands as an option of its own.
    r.SourcePath = QStringLiteral("/in/my \"clip\" -vol 5.flv");
    r.OutputPath = QStringLiteral("/out dir/-y clip.mp4");
    r.VFR = QStringLiteral("29.97 x");
    const ToolCommand command = BuildConvertCommand(r, Nothing);
    EXPECT_EQ(command.arguments.at(2), QStringLiteral("/in/my \"clip\" -vol 5.flv"));
    EXPECT_EQ(command.arguments.last(), QStringLiteral("/out dir/-y clip.mp4"));
    EXPECT_TRUE(containsRun(command.arguments, {QStringLiteral("-r"), QStringLiteral("29.97 x")}));
}

TEST(ConvertCommand, DestinationCellChangesOnlyOnRename) {
    JobListModel model;
    // The cell says edited, which is not the file name in the record. The output name is free, so
    // no rename happens and the cell must stay; the second worked example shows the other case,
    // where a rename rewrites it.
    const int row = model.appendRow(
        {QStringLiteral("clip.flv"), {}, {}, QStringLiteral("edited"), QStringLiteral("ready")},
        std::make_unique<TStartRecord>(exampleOne()));
    BuildConvertCommand(model, row, Nothing);
    EXPECT_EQ(model.cell(row, JobListModel::DestinationColumn), QStringLiteral("edited"));
}

} // namespace
