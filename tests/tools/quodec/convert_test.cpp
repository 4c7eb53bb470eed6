// Conversions as the application asks for them, checked on the written files with `ffprobe`
// and `ffmpeg`: codecs, profiles and levels, frame geometry, sound format, the iPod flavour,
// trimming, volume, and the progress text the application reads meanwhile.

#include "quodec_runner.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quodec_test;

namespace {

// The iPod's uuid box, written into H.264 sample descriptions.
const QByteArray IpodUuid = QByteArray::fromHex("6b6840f25f244fc5ba39a51bcf0323f3");

// One temporary directory, filled with source clips once, serves all the tests below. A test
// converts one of those clips or one it makes itself through convert(), then examines the written
// file. Outputs land beside the sources, so a new test needs a file name that no other test reads
// as its source.
class QuodecConvert : public ::testing::Test {
protected:
    // The ASSERT macros return from this function at the first failure, so the clips after that
    // point are not made and the tests that read them fail in turn.
    static void SetUpTestSuite() {
        // googletest builds a new fixture object for each test, so the directory hangs on a static
        // pointer to outlive them.
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        fixtures::ClipShape clip;
        clip.seconds = 3.0;
        clip.width = 400;
        clip.height = 300;
        ASSERT_TRUE(fixtures::makeClip(path("clip.flv"), clip));
        // Four seconds leave room for the trimmed jobs: a range starting at second 1 and lasting
        // 2.5 ends at 3.5, still inside the clip. The size is the base of the expected geometry in
        // the zoom, bar and crop tests.
        fixtures::ClipShape wide;
        wide.seconds = 4.0;
        wide.width = 480;
        wide.height = 272;
        ASSERT_TRUE(fixtures::makeClip(path("wide.flv"), wide));
        ASSERT_TRUE(makeRampClip(path("ramp.flv"), 4.0));
    }
    // Deleting the QTemporaryDir also removes the directory with the clips and outputs in it.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Only builds a name and creates nothing. It needs the directory, so it can be called from
    // SetUpTestSuite onwards but not from a static initialiser.
    static QString path(const QString& name) { return dir_->filePath(name); }

    // Runs a conversion that must succeed, with the checks every successful run shares.
    static fixtures::RunResult convert(const QStringList& args) {
        // The checks below are EXPECTs because an ASSERT cannot be used in a function that returns
        // a value. A caller therefore goes on after a failed run, and its own checks on the output
        // may fail as well.
        const auto result = runQuodec(args, 60000);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        // The word must appear exactly once: none would mean the closing summary is absent, two
        // that it was written twice. The progress test also relies on it to mark the end of the
        // progress text.
        EXPECT_EQ(result.output.count(QStringLiteral("global")), 1) << result.output.toStdString();
        // The text is checked apart from the exit code, so a run that returns 0 but prints a
        // failure word still fails the test.
        EXPECT_TRUE(failureWordsIn(result.output).isEmpty()) << result.output.toStdString();
        return result;
    }

    static QTemporaryDir* dir_;
};

QTemporaryDir* QuodecConvert::dir_ = nullptr;

// An untrimmed MPEG-4 job's options as the application writes them; `length` is the source's.
QStringList mpeg4Job(const QString& source, const QString& output, const QString& length) {
    // The trim options are present although nothing is cut: the start is zero and the length that
    // of the whole source. The size is joined by an asterisk, not an x, and the output name comes
    // last, after the options that apply to it.
    return {QStringLiteral("-y"),
            QStringLiteral("-i"),
            source,
            QStringLiteral("-ss"),
            QStringLiteral("00:00:00"),
            QStringLiteral("-t"),
            length,
            QStringLiteral("-vcodec"),
            QStringLiteral("mpeg4"),
            QStringLiteral("-b"),
            QStringLiteral("1200k"),
            QStringLiteral("-acodec"),
            QStringLiteral("libfaac"),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            QStringLiteral("-ar"),
            QStringLiteral("44100"),
            QStringLiteral("-ab"),
            QStringLiteral("128k"),
            QStringLiteral("-qscale"),
            QStringLiteral("6"),
            QStringLiteral("-threads"),
            QStringLiteral("3"),
            QStringLiteral("-s"),
            QStringLiteral("320*240"),
            QStringLiteral("-vol"),
            QStringLiteral("100"),
            output};
}

// A player can start on an MP4 before it has all of it only if the index (moov) precedes the media
// data (mdat). The order is read from the offsets of the top-level atoms.
void expectIndexAtFront(const QString& file) {
    const auto atoms = topLevelAtoms(file);
    const auto find = [&](const char* type) {
        return std::find_if(atoms.begin(), atoms.end(),
                            [&](const Atom& atom) { return atom.type == type; });
    };
    // Both atoms must be found before the offsets are compared, since find() returns the end
    // iterator for a missing one and that must not be dereferenced. The ASSERTs leave this helper,
    // not the test that called it.
    ASSERT_NE(find("moov"), atoms.end());
    ASSERT_NE(find("mdat"), atoms.end());
    EXPECT_LT(find("moov")->offset, find("mdat")->offset) << file.toStdString();
}

} // namespace

// Takes the untrimmed job through the whole chain: picture, sound, place of the index, container
// and length. The 400x300 source and the 320x240 output are both 4:3, so no bars are needed.
TEST_F(QuodecConvert, Mpeg4JobForTheIpod) {
    const QString output = path("clip.mp4");
    const auto result = convert(mpeg4Job(path("clip.flv"), output, QStringLiteral("00:00:03")));

    const auto video = streamInfo(output, QStringLiteral("v:0"),
                                  QStringLiteral("codec_name,profile,level,pix_fmt,width,height,"
                                                 "has_b_frames,sample_aspect_ratio"));
    EXPECT_EQ(video.value(QStringLiteral("codec_name")), QStringLiteral("mpeg4"));
    EXPECT_EQ(video.value(QStringLiteral("profile")), QStringLiteral("Simple Profile"));
    // 320x240 at 1200 kbit/s is beyond level 3 (384 kbit/s): level 4a.
    EXPECT_EQ(video.value(QStringLiteral("level")), QStringLiteral("4"));
    EXPECT_EQ(video.value(QStringLiteral("pix_fmt")), QStringLiteral("yuv420p"));
    EXPECT_EQ(video.value(QStringLiteral("width")), QStringLiteral("320"));
    EXPECT_EQ(video.value(QStringLiteral("height")), QStringLiteral("240"));
    // MPEG-4 Simple Profile has no B-pictures, so a reordering delay here would contradict the
    // profile checked above.
    EXPECT_EQ(video.value(QStringLiteral("has_b_frames")), QStringLiteral("0"));
    const auto audio = streamInfo(output, QStringLiteral("a:0"),
                                  QStringLiteral("codec_name,profile,sample_rate,channels"));
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")), QStringLiteral("aac"));
    EXPECT_EQ(audio.value(QStringLiteral("profile")), QStringLiteral("LC"));
    EXPECT_EQ(audio.value(QStringLiteral("sample_rate")), QStringLiteral("44100"));
    EXPECT_EQ(audio.value(QStringLiteral("channels")), QStringLiteral("2"));
    expectIndexAtFront(output);
    // ffprobe reports the whole MP4 and QuickTime family under this one joined name, so the check
    // proves the family and not a particular brand. trimmed() drops the line end that the tool
    // prints.
    EXPECT_EQ(fixtures::probe(output, QStringLiteral("format=format_name")).trimmed(),
              QStringLiteral("format_name=mov,mp4,m4a,3gp,3g2,mj2"));
    // An AAC frame at 44.1 kHz lasts 1024 / 44100 = 0.023 s, so the tolerance allows about two of
    // them for sound that does not end exactly at 3 seconds.
    EXPECT_NEAR(formatDuration(output), 3.0, 0.05);
}

// The range runs from second 1 to second 3.5 of the source, but the progress has to run from 0 to
// 2.5. Counting in source time would end near 3.5 and fail.
TEST_F(QuodecConvert, ProgressLinesCountFromTheRangeStart) {
    const auto result = convert({QStringLiteral("-y"), QStringLiteral("-i"), path("wide.flv"),
                                 QStringLiteral("-ss"), QStringLiteral("1"), QStringLiteral("-t"),
                                 QStringLiteral("2.5"), QStringLiteral("-vcodec"),
                                 QStringLiteral("mpeg4"), path("progress.mp4")});
    const auto seconds = progressSeconds(result.output);
    // back() below needs at least one element, so an output without progress has to stop the test
    // here.
    ASSERT_GE(seconds.size(), 1u) << result.output.toStdString();
    EXPECT_TRUE(std::is_sorted(seconds.begin(), seconds.end()));
    EXPECT_NEAR(seconds.back(), 2.5, 0.05);
    // Progress lines end with a carriage return; each is one the monitor can read.
    const QStringList lines = result.output.split(QLatin1Char('\r'));
    // Counts the lines really examined. Without it the loop would also pass on output in which no
    // piece looks like a progress line.
    int read = 0;
    for (const QString& line : lines) {
        // Splitting at carriage returns leaves whatever was printed before the first progress line
        // in the same piece. Taking the text from the last "frame=" hands the monitor the progress
        // line alone.
        const auto at = line.lastIndexOf(QStringLiteral("frame="));
        if (at >= 0 && line.contains(QStringLiteral("time="))) {
            const auto value = monitorSeconds(line.mid(at));
            ASSERT_TRUE(value.has_value()) << line.toStdString();
            // The range is 2.5 seconds long, yet no reading may exceed 2: the fraction has to be
            // dropped, not rounded up to 3.
            EXPECT_LE(*value, 2);
            ++read;
        }
    }
    EXPECT_GE(read, 1);
    // indexOf gives -1 for text that is absent, which would count as earlier. The checks above, on
    // progress being present and on the single "global", are what give this comparison its
    // meaning.
    EXPECT_LT(result.output.indexOf(QStringLiteral("time=")),
              result.output.indexOf(QStringLiteral("global")));
}

// The source is 480x272. Cropping 8 rows leaves 480x264, which is scaled to 320x182, and two bars
// of 30 rows then make the frame 182 + 60 = 242 rows high. The size option therefore names the
// picture without its bars.
TEST_F(QuodecConvert, TrimmedH264JobWithBars) {
    const QString output = path("wide-1.mp4");
    // The overwrite option appears twice in this list, once at the front and once after the video
    // codec, and the repetition must be accepted.
    convert({QStringLiteral("-y"),
             QStringLiteral("-i"),
             path("wide.flv"),
             QStringLiteral("-ss"),
             QStringLiteral("00:00:01"),
             QStringLiteral("-t"),
             QStringLiteral("00:00:02"),
             QStringLiteral("-vcodec"),
             QStringLiteral("libx264"),
             QStringLiteral("-y"),
             QStringLiteral("-b"),
             QStringLiteral("512k"),
             QStringLiteral("-r"),
             QStringLiteral("25"),
             QStringLiteral("-acodec"),
             QStringLiteral("libfaac"),
             QStringLiteral("-ac"),
             QStringLiteral("1"),
             QStringLiteral("-ar"),
             QStringLiteral("22050"),
             QStringLiteral("-ab"),
             QStringLiteral("96k"),
             QStringLiteral("-qscale"),
             QStringLiteral("6"),
             QStringLiteral("-threads"),
             QStringLiteral("3"),
             QStringLiteral("-padtop"),
             QStringLiteral("30"),
             QStringLiteral("-padbottom"),
             QStringLiteral("30"),
             QStringLiteral("-s"),
             QStringLiteral("320*182"),
             QStringLiteral("-croptop"),
             QStringLiteral("8"),
             QStringLiteral("-vol"),
             QStringLiteral("150"),
             output});

    const auto video = streamInfo(output, QStringLiteral("v:0"),
                                  QStringLiteral("codec_name,profile,level,pix_fmt,width,height,"
                                                 "refs,has_b_frames,r_frame_rate,duration"));
    EXPECT_EQ(video.value(QStringLiteral("codec_name")), QStringLiteral("h264"));
    // ffprobe may say "Baseline" or "Constrained Baseline", depending on a flag in the stream, so
    // only the common word is required.
    EXPECT_TRUE(video.value(QStringLiteral("profile")).contains(QStringLiteral("Baseline")))
        << video.value(QStringLiteral("profile")).toStdString();
    // ffprobe gives H.264 levels times ten, so this is level 1.3. The frame is 20x16 macroblocks,
    // which at 25 frames makes 8000 a second: more than the 6000 of level 1.2, within the 11880 of
    // level 1.3.
    EXPECT_EQ(video.value(QStringLiteral("level")), QStringLiteral("13"));
    EXPECT_EQ(video.value(QStringLiteral("pix_fmt")), QStringLiteral("yuv420p"));
    EXPECT_EQ(video.value(QStringLiteral("width")), QStringLiteral("320"));
    EXPECT_EQ(video.value(QStringLiteral("height")), QStringLiteral("242"));
    EXPECT_EQ(video.value(QStringLiteral("has_b_frames")), QStringLiteral("0"));
    EXPECT_EQ(video.value(QStringLiteral("r_frame_rate")), QStringLiteral("25/1"));
    // One picture at 25 frames per second lasts 0.04 s, so the length may be off by a single
    // picture but not by two.
    EXPECT_NEAR(video.value(QStringLiteral("duration")).toDouble(), 2.0, 0.041);

    const auto audio = streamInfo(output, QStringLiteral("a:0"),
                                  QStringLiteral("codec_name,profile,sample_rate,channels"));
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")), QStringLiteral("aac"));
    EXPECT_EQ(audio.value(QStringLiteral("profile")), QStringLiteral("LC"));
    EXPECT_EQ(audio.value(QStringLiteral("sample_rate")), QStringLiteral("22050"));
    EXPECT_EQ(audio.value(QStringLiteral("channels")), QStringLiteral("1"));

    // The identifier is looked for anywhere in the raw bytes. This shows that the box was written,
    // but not where it sits.
    EXPECT_TRUE(fileBytes(output).contains(IpodUuid));
    expectIndexAtFront(output);

    // 182 rows of picture between two black bars of 30 rows.
    const auto rows = rowLumas(output, 0.5, dir_->path());
    // The rows read below go up to index 241, so a frame of another height must stop the test
    // before they are used.
    ASSERT_EQ(rows.size(), 242u);
    // The arguments are a first row and a count. The top bar is rows 0 to 29 and the bottom bar
    // 212 to 241, and the row of each that touches the picture is left out, because scaling and
    // compression can blur that edge.
    EXPECT_LT(meanLuma(rows, 0, 29), 3.0);
    EXPECT_LT(meanLuma(rows, 213, 29), 3.0);
    EXPECT_GT(meanLuma(rows, 32, 178), 40.0);
    // Rows 31 and 210 are the second from each end of the picture, which spans 30 to 211. They
    // must already be bright, so a bar two rows too thick is caught here although the mean above
    // would hardly notice.
    EXPECT_GT(rows.at(31), 20.0);
    EXPECT_GT(rows.at(210), 20.0);
}

// Runs the same short job with different geometry options and checks only the resulting frame. The
// options of a case go between the codec and the output name.
TEST_F(QuodecConvert, FrameSizeOfEachZoomMode) {
    struct Case {
        const char* name;
        QStringList options;
        const char* width;
        const char* height;
    };
    // The expected frame is the scaled size plus the bars: 186 + 27 + 27 = 240 rows, or 428 + 26 +
    // 26 = 480 columns. Without a size the source's own is kept, less any crop: 480 - 10 - 6 = 464
    // and 272 - 8 - 4 = 260.
    const Case cases[] = {
        {"full screen", {QStringLiteral("-s"), QStringLiteral("320*240")}, "320", "240"},
        {"full screen without *", {}, "480", "272"},
        {"keep original, top and bottom bars",
         {QStringLiteral("-padtop"), QStringLiteral("30"), QStringLiteral("-padbottom"),
          QStringLiteral("30"), QStringLiteral("-s"), QStringLiteral("320*182")},
         "320",
         "242"},
        {"keep original, side bars",
         {QStringLiteral("-padleft"), QStringLiteral("40"), QStringLiteral("-padright"),
          QStringLiteral("40"), QStringLiteral("-s"), QStringLiteral("240*240")},
         "320",
         "240"},
        {"16:9 with odd bars",
         {QStringLiteral("-padtop"), QStringLiteral("27"), QStringLiteral("-padbottom"),
          QStringLiteral("27"), QStringLiteral("-s"), QStringLiteral("330*186")},
         "330",
         "240"},
        {"4:3 side bars",
         {QStringLiteral("-padleft"), QStringLiteral("26"), QStringLiteral("-padright"),
          QStringLiteral("26"), QStringLiteral("-s"), QStringLiteral("428*320")},
         "480",
         "320"},
        {"crop only",
         {QStringLiteral("-croptop"), QStringLiteral("8"), QStringLiteral("-cropbottom"),
          QStringLiteral("4"), QStringLiteral("-cropleft"), QStringLiteral("10"),
          QStringLiteral("-cropright"), QStringLiteral("6")},
         "464",
         "260"},
    };
    for (const auto& c : cases) {
        // The cases share one output file, which the overwrite option lets each run replace, so
        // the file has to be examined before the next run.
        const QString output = path(QStringLiteral("zoom.mp4"));
        convert(QStringList{QStringLiteral("-y"), QStringLiteral("-i"), path("wide.flv"),
                            QStringLiteral("-t"), QStringLiteral("0.4"), QStringLiteral("-vcodec"),
                            QStringLiteral("mpeg4")} +
                c.options + QStringList{output});
        const auto video = streamInfo(output, QStringLiteral("v:0"),
                                      QStringLiteral("width,height,sample_aspect_ratio"));
        EXPECT_EQ(video.value(QStringLiteral("width")), QLatin1String(c.width)) << c.name;
        EXPECT_EQ(video.value(QStringLiteral("height")), QLatin1String(c.height)) << c.name;
        // Pixels stay square even in the first case, where 480x272 is pressed into 320x240. The
        // picture is really stretched there, and the change of shape is not passed on to the
        // player as a pixel aspect.
        EXPECT_EQ(video.value(QStringLiteral("sample_aspect_ratio")), QStringLiteral("1:1"))
            << c.name;
    }
}

// The clip carries a bright band in its top 16 rows. Cropping those 16 rows must remove the band
// and scale the remaining 224 rows up to 240. A crop made after scaling would leave a frame of 224
// rows and fail the size check.
TEST_F(QuodecConvert, CropRemovesTheTopRowsBeforeScaling) {
    const QString source = path("band.flv");
    ASSERT_TRUE(makeBandClip(source, 320, 240, 16));
    const QString plain = path("band-plain.mp4");
    const QString cropped = path("band-cropped.mp4");
    convert({QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-vcodec"),
             QStringLiteral("mpeg4"), QStringLiteral("-s"), QStringLiteral("320*240"), plain});
    convert({QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-vcodec"),
             QStringLiteral("mpeg4"), QStringLiteral("-s"), QStringLiteral("320*240"),
             QStringLiteral("-croptop"), QStringLiteral("16"), cropped});
    const auto plainRows = rowLumas(plain, 0.2, dir_->path());
    const auto croppedRows = rowLumas(cropped, 0.2, dir_->path());
    ASSERT_EQ(plainRows.size(), 240u);
    ASSERT_EQ(croppedRows.size(), 240u);
    // Twelve rows are measured, not sixteen, to stay clear of the band's lower edge, where
    // compression mixes bright and dark.
    EXPECT_GT(meanLuma(plainRows, 0, 12), 200.0);
    EXPECT_LT(meanLuma(croppedRows, 0, 12), 30.0);
}

// The brightness of the ramp tells which source moment a frame came from, so the test can see a
// wrong start that the durations alone would not show.
TEST_F(QuodecConvert, TrimmedJobStartsAtItsStartAndLastsItsLength) {
    const QString output = path("ramp-trim.mp4");
    convert({QStringLiteral("-y"), QStringLiteral("-i"), path("ramp.flv"), QStringLiteral("-ss"),
             QStringLiteral("2"), QStringLiteral("-t"), QStringLiteral("1.5"),
             QStringLiteral("-vcodec"), QStringLiteral("mpeg4"), QStringLiteral("-b"),
             QStringLiteral("800k"), QStringLiteral("-acodec"), QStringLiteral("libfaac"), output});
    const auto video =
        streamInfo(output, QStringLiteral("v:0"), QStringLiteral("start_time,duration,nb_frames"));
    const auto audio =
        streamInfo(output, QStringLiteral("a:0"), QStringLiteral("start_time,duration"));
    // Picture and sound both have to be moved back to zero. Keeping the source's time stamps would
    // give a start near 2, and shifting only one of them would put the two out of step.
    EXPECT_NEAR(video.value(QStringLiteral("start_time")).toDouble(), 0.0, 0.001);
    EXPECT_NEAR(video.value(QStringLiteral("duration")).toDouble(), 1.5, 0.041);
    EXPECT_NEAR(audio.value(QStringLiteral("start_time")).toDouble(), 0.0, 0.001);
    EXPECT_NEAR(audio.value(QStringLiteral("duration")).toDouble(), 1.5, 0.03);
    // The ramp is 16 + 50 per second: the first frame shows second 2 (116), the last about
    // second 3.46 (189); a start anywhere else is at least two frames off.
    const auto first = rowLumas(output, 0.0, dir_->path());
    ASSERT_FALSE(first.empty());
    // The tolerance of 5 steps is a tenth of a second on a ramp that climbs 50 a second.
    EXPECT_NEAR(meanLuma(first, 0, static_cast<int>(first.size())), 116.0, 5.0);
    const auto later = rowLumas(output, 1.0, dir_->path());
    ASSERT_FALSE(later.empty());
    // One second into the output is second 3 of the source, where the ramp stands at 16 + 3 * 50 =
    // 166. The expected value is that level stretched from the 16 to 235 range to 0 to 255: 150 *
    // 255 / 219 = 174.7. Second 2 comes to 116 on either scale.
    EXPECT_NEAR(meanLuma(later, 0, static_cast<int>(later.size())), 174.0, 5.0);
}

// The same clip is converted at three volumes, and the mean levels in decibels are compared with
// each other, so the loudness of the clip itself does not matter.
TEST_F(QuodecConvert, VolumeIsAPercentage) {
    const QString normal = path("vol100.mp4");
    const QString louder = path("vol200.mp4");
    const QString silent = path("vol0.mp4");
    for (const auto& [volume, output] :
         {std::pair{QStringLiteral("100"), normal}, std::pair{QStringLiteral("200"), louder},
          std::pair{QStringLiteral("0"), silent}}) {
        convert({QStringLiteral("-y"), QStringLiteral("-i"), path("clip.flv"),
                 QStringLiteral("-vcodec"), QStringLiteral("mpeg4"), QStringLiteral("-acodec"),
                 QStringLiteral("libfaac"), QStringLiteral("-vol"), volume, output});
    }
    const auto base = meanVolume(normal);
    const auto raised = meanVolume(louder);
    ASSERT_TRUE(base.has_value());
    ASSERT_TRUE(raised.has_value());
    // Twice the amplitude is 20 * log10(2) = 6.02 dB. The half decibel allows for lossy coding.
    // The sum holds only while the doubled sound is not clipped, so the source clip must not be
    // too loud.
    EXPECT_NEAR(*raised - *base, 6.02, 0.5);
    const auto quiet = meanVolume(silent);
    // Volume 0 must still give a sound stream that can be measured: silence is encoded, the stream
    // is not dropped.
    ASSERT_TRUE(quiet.has_value());
    EXPECT_LT(*quiet, -80.0);
}

// No frame rate is asked for, so the converter chooses. A source at 60 or 50 frames is halved,
// which makes 50 into 25 and not 30, and one at 25 is left alone.
TEST_F(QuodecConvert, FastSourcesAreBroughtToThirtyFrames) {
    struct Case {
        int rate;
        const char* expected;
    };
    const Case cases[] = {{60, "30/1"}, {50, "25/1"}, {25, "25/1"}};
    for (const auto& c : cases) {
        const QString source = path(QStringLiteral("rate%1.flv").arg(c.rate));
        fixtures::ClipShape clip;
        clip.seconds = 1.0;
        clip.width = 160;
        clip.height = 120;
        clip.fps = c.rate;
        // Without sound these runs also cover a source that has a picture stream only.
        clip.audio = false;
        ASSERT_TRUE(fixtures::makeClip(source, clip));
        const QString output = path(QStringLiteral("rate%1.m4v").arg(c.rate));
        convert({QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-vcodec"),
                 QStringLiteral("libx264"), output});
        const auto video =
            streamInfo(output, QStringLiteral("v:0"), QStringLiteral("r_frame_rate,duration"));
        EXPECT_EQ(video.value(QStringLiteral("r_frame_rate")), QLatin1String(c.expected)) << c.rate;
        // An unchanged duration shows that pictures were left out. Keeping all 60 and playing them
        // at 30 would double the length.
        EXPECT_NEAR(video.value(QStringLiteral("duration")).toDouble(), 1.0, 0.05) << c.rate;
    }
}

// Both sources have to be resampled to 44.1 kHz and delivered as two channels, whatever the
// decoder says, or fails to say, about their layout.
TEST_F(QuodecConvert, SoundWithoutAChannelLayoutStillConverts) {
    struct Case {
        const char* codec;
        int rate;
    };
    // The codec name also names the source and output files, so the two cases do not overwrite
    // each other.
    for (const auto& c : {Case{"libspeex", 16000}, Case{"nellymoser", 22050}}) {
        const QString source = path(QStringLiteral("%1.flv").arg(QLatin1String(c.codec)));
        fixtures::ClipShape clip;
        clip.seconds = 1.5;
        clip.width = 160;
        clip.height = 120;
        clip.audioCodec = QLatin1String(c.codec);
        clip.audioRate = c.rate;
        ASSERT_TRUE(fixtures::makeClip(source, clip));
        const QString output = path(QStringLiteral("%1.mp4").arg(QLatin1String(c.codec)));
        convert({QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-vcodec"),
                 QStringLiteral("mpeg4"), QStringLiteral("-acodec"), QStringLiteral("libfaac"),
                 QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"),
                 QStringLiteral("44100"), output});
        const auto audio = streamInfo(output, QStringLiteral("a:0"),
                                      QStringLiteral("codec_name,channels,duration"));
        EXPECT_EQ(audio.value(QStringLiteral("codec_name")), QStringLiteral("aac")) << c.codec;
        EXPECT_EQ(audio.value(QStringLiteral("channels")), QStringLiteral("2")) << c.codec;
        // A wrong source rate would fall well outside the tolerance: 1.5 s of samples at 16000 Hz
        // taken for 44100 Hz would last only 0.54 s.
        EXPECT_NEAR(audio.value(QStringLiteral("duration")).toDouble(), 1.5, 0.15) << c.codec;
    }
}

TEST_F(QuodecConvert, WindowsMediaOutput) {
    const QString output = path("clip.wmv");
    // No container is named in the options, so it has to follow from the output's .wmv ending. The
    // sound codec asked for as "wma" is the one ffprobe calls wmav2.
    convert({QStringLiteral("-y"), QStringLiteral("-i"), path("clip.flv"), QStringLiteral("-t"),
             QStringLiteral("1"), QStringLiteral("-vcodec"), QStringLiteral("wmv2"),
             QStringLiteral("-acodec"), QStringLiteral("wma"), output});
    EXPECT_EQ(fixtures::probe(output, QStringLiteral("format=format_name")).trimmed(),
              QStringLiteral("format_name=asf"));
    EXPECT_EQ(streamInfo(output, QStringLiteral("v:0"), QStringLiteral("codec_name"))
                  .value(QStringLiteral("codec_name")),
              QStringLiteral("wmv2"));
    EXPECT_EQ(streamInfo(output, QStringLiteral("a:0"), QStringLiteral("codec_name"))
                  .value(QStringLiteral("codec_name")),
              QStringLiteral("wmav2"));
}

// The aspect given is that of the picture without its bars, and 320:182 over 320x182 pixels means
// square ones. Applied to the full 320x242 frame, the same aspect would give a pixel shape of
// 242:182 and fail the last check.
TEST_F(QuodecConvert, XvidKeepsThePictureShapeWithAspect) {
    const QString output = path("xvid.mp4");
    convert({QStringLiteral("-y"), QStringLiteral("-i"), path("wide.flv"), QStringLiteral("-t"),
             QStringLiteral("1"), QStringLiteral("-vcodec"), QStringLiteral("xvid"),
             QStringLiteral("-padtop"), QStringLiteral("30"), QStringLiteral("-padbottom"),
             QStringLiteral("30"), QStringLiteral("-s"), QStringLiteral("320*182"),
             QStringLiteral("-aspect"), QStringLiteral("320:182"), output});
    const auto video =
        streamInfo(output, QStringLiteral("v:0"),
                   QStringLiteral("codec_name,profile,width,height,sample_aspect_ratio"));
    // Xvid is an encoder for MPEG-4 Part 2, so ffprobe names the format and not the encoder that
    // was asked for.
    EXPECT_EQ(video.value(QStringLiteral("codec_name")), QStringLiteral("mpeg4"));
    EXPECT_EQ(video.value(QStringLiteral("profile")), QStringLiteral("Simple Profile"));
    EXPECT_EQ(video.value(QStringLiteral("height")), QStringLiteral("242"));
    EXPECT_EQ(video.value(QStringLiteral("sample_aspect_ratio")), QStringLiteral("1:1"));
}

// This calls runQuodec directly, because convert() demands exit code 0, while a run on a damaged
// input has to end with 1 and still leave a usable output.
TEST_F(QuodecConvert, TruncatedFileConvertsWhatItHolds) {
    const QByteArray whole = fileBytes(path("wide.flv"));
    const QString cut = path("cut.flv");
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Half of the bytes go into a separate file, so the shared clip stays whole for the other
    // tests.
    file.write(whole.left(whole.size() / 2));
    // Closing writes out what is still buffered. The converter is another process and would
    // otherwise see a shorter file.
    file.close();
    const QString output = path("cut.mp4");
    // The header still promises four seconds; what the file holds is converted and kept, and
    // the run tells that the input ended early.
    const auto result =
        runQuodec({QStringLiteral("-y"), QStringLiteral("-i"), cut, QStringLiteral("-ss"),
                   QStringLiteral("00:00:00"), QStringLiteral("-t"), QStringLiteral("00:00:04"),
                   QStringLiteral("-vcodec"), QStringLiteral("mpeg4"), QStringLiteral("-acodec"),
                   QStringLiteral("libfaac"), output});
    EXPECT_EQ(result.exitCode, 1) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("Output file: ") + output))
        << result.output.toStdString();
    EXPECT_TRUE(result.output.contains(QStringLiteral("the input ended at")))
        << result.output.toStdString();
    // A duration can be read from an MP4 only if its index was written, so this also shows that
    // the output was properly finished. The bounds are wide because half the bytes need not be
    // half the time.
    const double length = formatDuration(output);
    EXPECT_GT(length, 0.5);
    EXPECT_LT(length, 3.5);
}

TEST_F(QuodecConvert, FormatChangesMidwayAreConvertedBack) {
    // Two parts joined without re-encoding: the picture shrinks and the sample rate halves.
    fixtures::ClipShape first;
    first.seconds = 1.0;
    first.audioRate = 44100;
    // The second part starts as a copy of the first, so only the fields set below differ between
    // them.
    fixtures::ClipShape second = first;
    second.width = 160;
    second.height = 120;
    second.audioRate = 22050;
    ASSERT_TRUE(fixtures::makeClip(path("part1.flv"), first));
    ASSERT_TRUE(fixtures::makeClip(path("part2.flv"), second));
    QFile list(path("parts.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The concat list puts each path in single quotes, so a path that contains one would break the
    // list.
    list.write(QStringLiteral("file '%1'\nfile '%2'\n")
                   .arg(path("part1.flv"), path("part2.flv"))
                   .toUtf8());
    list.close();
    const QString joined = path("joined.flv");
    // "-safe 0" is needed because the list holds absolute paths, which the concat reader otherwise
    // refuses. "-c copy" keeps both formats in the joined stream; encoding again would even them
    // out and leave nothing to test.
    ASSERT_TRUE(ffmpeg({QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
                        QStringLiteral("0"), QStringLiteral("-i"), path("parts.txt"),
                        QStringLiteral("-c"), QStringLiteral("copy"), joined}));

    const QString output = path("joined.mp4");
    convert({QStringLiteral("-y"), QStringLiteral("-i"), joined, QStringLiteral("-vcodec"),
             QStringLiteral("mpeg4"), QStringLiteral("-acodec"), QStringLiteral("libfaac"),
             output});
    const auto video =
        streamInfo(output, QStringLiteral("v:0"), QStringLiteral("width,height,duration"));
    const auto audio = streamInfo(output, QStringLiteral("a:0"), QStringLiteral("duration"));
    // Both parts last one second. Reading the 22050 Hz half as 44100 Hz would shorten it to 0.5 s,
    // and the sound to about 1.5 s, well outside the tolerance.
    EXPECT_NEAR(video.value(QStringLiteral("duration")).toDouble(), 2.0, 0.15);
    EXPECT_NEAR(audio.value(QStringLiteral("duration")).toDouble(), 2.0, 0.15);
}
