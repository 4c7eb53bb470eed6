/*
 * Hands argument lists to parseOptions and checks the three things it returns: whether the line
 * was accepted, the message, and the options read from it. Two complete jobs check many fields
 * together, and tables of small cases then cover single value forms, defaults and refusals.
 * Accepted lines are asserted before their options are read, mostly with the parser's message as
 * the failure text. The lists carry no launch token, which has a check of its own at the end. The
 * files named in them are not created by these tests.
 */
#include "options.h"

#include "launch_token.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using quodec::FrameSize;
using quodec::parseOptions;
using quodec::Rational;

namespace {

using Args = std::vector<std::string>;

// An untrimmed MPEG-4 job as the application writes it, as an argument list.
Args mpeg4Job() {
    // The size is written with "*" here, while other tests use "x" and "X", so the parser has to
    // take all three separators.
    return {"-y",           "-i",       "/videos/clip.flv",
            "-ss",          "00:00:00", "-t",
            "00:03:20",     "-vcodec",  "mpeg4",
            "-b",           "1200k",    "-acodec",
            "libfaac",      "-ac",      "2",
            "-ar",          "44100",    "-ab",
            "128k",         "-qscale",  "6",
            "-threads",     "3",        "-s",
            "320*240",      "-vol",     "100",
            "/out/clip.mp4"};
}

// A trimmed H.264 job: "-y" after the codec, bars, crop, volume.
Args trimmedH264Job() {
    // The second "-y" stands between the codec and the bit rate. It must be read as a flag without
    // a value, or "-b" would be swallowed and the rest of the line would shift.
    return {"-y",
            "-i",
            "/videos/wide.flv",
            "-ss",
            "00:00:10",
            "-t",
            "00:00:30",
            "-vcodec",
            "libx264",
            "-y",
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
            "30",
            "-padbottom",
            "30",
            "-s",
            "320*182",
            "-croptop",
            "8",
            "-vol",
            "150",
            "/out/wide-1.mp4"};
}

} // namespace

TEST(QuodecOptions, Mpeg4Job) {
    const auto result = parseOptions(mpeg4Job());
    ASSERT_TRUE(result.ok) << result.message;
    const auto& o = result.options;
    EXPECT_TRUE(o.overwrite);
    EXPECT_EQ(o.input, "/videos/clip.flv");
    EXPECT_EQ(o.output, "/out/clip.mp4");
    EXPECT_EQ(o.startSeconds, 0.0);
    // 00:03:20 is 3 * 60 + 20 = 200 seconds.
    EXPECT_EQ(o.durationSeconds, 200.0);
    EXPECT_EQ(o.videoCodec, "mpeg4");
    // The suffix k means 1000, not 1024: 1200k gives 1200000, and 128k below gives 128000.
    EXPECT_EQ(o.videoBitRate, 1200000);
    // No -r is given, and the field stays unset instead of taking some default rate, so "not asked
    // for" can be told from a value.
    EXPECT_FALSE(o.frameRate.has_value());
    EXPECT_EQ(o.audioCodec, "libfaac");
    EXPECT_EQ(o.audioChannels, 2);
    EXPECT_EQ(o.audioSampleRate, 44100);
    EXPECT_EQ(o.audioBitRate, 128000);
    EXPECT_EQ(o.qscale, 6.0);
    EXPECT_EQ(o.threads, 3);
    // The outer parentheses are needed: without them the macro would split its arguments at the
    // comma inside the braces.
    EXPECT_EQ(o.frameSize, (FrameSize{320, 240}));
    EXPECT_FALSE(o.pad.any());
    EXPECT_FALSE(o.crop.any());
    EXPECT_EQ(o.volumePercent, 100);
}

TEST(QuodecOptions, TrimmedH264Job) {
    const auto result = parseOptions(trimmedH264Job());
    ASSERT_TRUE(result.ok) << result.message;
    const auto& o = result.options;
    EXPECT_EQ(o.startSeconds, 10.0);
    EXPECT_EQ(o.durationSeconds, 30.0);
    EXPECT_EQ(o.videoCodec, "libx264");
    // A whole rate is held as a fraction over 1, so 25 becomes 25/1.
    EXPECT_EQ(o.frameRate, (Rational{25, 1}));
    EXPECT_EQ(o.audioChannels, 1);
    EXPECT_EQ(o.audioSampleRate, 22050);
    EXPECT_EQ(o.audioBitRate, 96000);
    EXPECT_EQ(o.pad.top, 30);
    EXPECT_EQ(o.pad.bottom, 30);
    EXPECT_EQ(o.frameSize, (FrameSize{320, 182}));
    EXPECT_EQ(o.crop.top, 8);
    // Only -croptop was given, and the sides not named stay at 0.
    EXPECT_EQ(o.crop.left, 0);
    EXPECT_EQ(o.volumePercent, 150);
    EXPECT_EQ(o.output, "/out/wide-1.mp4");
}

TEST(QuodecOptions, CoverIsOnUnlessTurnedOff) {
    EXPECT_TRUE(parseOptions({"-i", "a.flv", "b.mp4"}).options.cover);
    // -nocover takes no value, so the "-y" after it must still switch on overwriting and b.mp4
    // must still be the output.
    const auto off = parseOptions({"-i", "a.flv", "-nocover", "-y", "b.mp4"});
    ASSERT_TRUE(off.ok) << off.message;
    EXPECT_FALSE(off.options.cover);
    EXPECT_TRUE(off.options.overwrite);
    EXPECT_EQ(off.options.output, "b.mp4");
    // -cover does take a value, and takes it whole even when it begins with a dash; "-x.bmp" must
    // not be looked up as an option.
    const auto given = parseOptions({"-i", "a.flv", "-cover", "-x.bmp", "b.mp4"});
    ASSERT_TRUE(given.ok) << given.message;
    EXPECT_EQ(given.options.coverPicture, "-x.bmp");
    EXPECT_TRUE(given.options.cover);
}

TEST(QuodecOptions, ProbeAndSnapshotCommands) {
    // The last flag, -nosync, stands directly before the output, so reading a value for it would
    // leave the command without an output file.
    const auto probe =
        parseOptions({"-y", "-i", "/a b/clip.flv", "-t", "0.001", "-nosync", "/data/inadd.wmv"});
    ASSERT_TRUE(probe.ok) << probe.message;
    EXPECT_FALSE(probe.options.sync);
    EXPECT_EQ(probe.options.input, "/a b/clip.flv");
    // This is an exact comparison, so the text must parse to the same double as the literal 0.001,
    // with no rounding on the way.
    EXPECT_EQ(probe.options.durationSeconds, 0.001);
    EXPECT_EQ(probe.options.output, "/data/inadd.wmv");
    EXPECT_FALSE(probe.options.copy);

    // Options may come before -i as well as after it, and -copy, a flag, is followed at once by
    // another option.
    const auto today = parseOptions({"-copy", "-f", "mp4", "-i", "in.flv", "-vcodec", "libx264",
                                     "-crf", "21.5", "-fit", "1280x720", "out.mp4"});
    ASSERT_TRUE(today.ok) << today.message;
    EXPECT_TRUE(today.options.copy);
    EXPECT_EQ(today.options.crf, 21.5);
    EXPECT_EQ(today.options.fitBox, (FrameSize{1280, 720}));

    // Here -ss comes after both -i and -t, and still sets the start. The command has neither -y
    // nor -nosync, so it also shows the defaults: no overwriting, and sync on.
    const auto snapshot = parseOptions(
        {"-i", "/v/clip.flv", "-f", "image2", "-t", "0.0001", "-ss", "12", "/o/clip.flv-12.bmp"});
    ASSERT_TRUE(snapshot.ok) << snapshot.message;
    EXPECT_FALSE(snapshot.options.overwrite);
    EXPECT_TRUE(snapshot.options.sync);
    EXPECT_EQ(snapshot.options.format, "image2");
    EXPECT_EQ(snapshot.options.startSeconds, 12.0);
    EXPECT_EQ(snapshot.options.output, "/o/clip.flv-12.bmp");
}

TEST(QuodecOptions, EmptyValueMeansDefault) {
    const auto result = parseOptions({"-i", "in.flv", "-acodec", "", "-vcodec", "", "-b", "", "-s",
                                      "", "-vol", "", "-r", "", "out.mp4"});
    ASSERT_TRUE(result.ok) << result.message;
    // "Not given" takes two forms: the codec names are empty strings, while bit rate, frame size
    // and frame rate are optionals without a value. Volume has a number as its default, 100, the
    // same as an explicit "-vol 100" gives.
    const auto& o = result.options;
    EXPECT_TRUE(o.audioCodec.empty());
    EXPECT_TRUE(o.videoCodec.empty());
    EXPECT_FALSE(o.videoBitRate.has_value());
    EXPECT_FALSE(o.frameSize.has_value());
    EXPECT_FALSE(o.frameRate.has_value());
    EXPECT_EQ(o.volumePercent, 100);
}

TEST(QuodecOptions, ClashRules) {
    struct Case {
        Args clash;
        quodec::ClashRule rule;
    };
    // The last case repeats the option: the later -clash replaces the earlier one, so "new" does
    // not survive.
    const std::vector<Case> cases = {
        {{}, quodec::ClashRule::None},
        {{"-clash", "new"}, quodec::ClashRule::New},
        {{"-clash", "number"}, quodec::ClashRule::Number},
        {{"-clash", "new", "-clash", ""}, quodec::ClashRule::None},
    };
    for (const auto& c : cases) {
        Args args = c.clash;
        args.insert(args.end(), {"-i", "in.flv", "out.mp4"});
        const auto result = parseOptions(args);
        ASSERT_TRUE(result.ok) << result.message;
        // The argument count hints at the failing case: 3 without -clash, 5 with one and 7 with
        // two.
        EXPECT_EQ(result.options.clash, c.rule) << args.size();
    }
}

TEST(QuodecOptions, ValuesOfEveryForm) {
    // Each case carries its own check, so that fields of different types fit in one table.
    // Comparing an optional field with a plain value is false when the field is unset, so a value
    // that was silently ignored fails too.
    struct Case {
        Args args;
        std::function<bool(const quodec::Options&)> check;
        const char* what;
    };
    // Times add up by their parts: 01:02:03.5 is 3600 + 120 + 3.5 = 3723.5 seconds, and 02:03 is
    // 123. The volumes 0 and 400 are the ends of the accepted range, and "auto" threads are held
    // as 0.
    const std::vector<Case> cases = {
        {{"-s", "400x300"},
         [](auto& o) {
             return o.frameSize == FrameSize{400, 300};
         },
         "WxH"},
        {{"-s", "400X300"},
         [](auto& o) {
             return o.frameSize == FrameSize{400, 300};
         },
         "WXH"},
        {{"-ss", "01:02:03.5"}, [](auto& o) { return o.startSeconds == 3723.5; }, "hh:mm:ss.f"},
        {{"-ss", "02:03"}, [](auto& o) { return o.startSeconds == 123.0; }, "mm:ss"},
        {{"-t", "0.0001"}, [](auto& o) { return o.durationSeconds == 0.0001; }, "seconds"},
        {{"-r", "29.97"},
         [](auto& o) {
             // 29.97 is taken as the exact NTSC rate 30000/1001, not as the literal 2997/100, and
             // so equals the rate given as a fraction below.
             return o.frameRate == Rational{30000, 1001};
         },
         "ntsc"},
        {{"-r", "12.5"},
         [](auto& o) {
             // A decimal becomes a fraction in lowest terms: 12.5 is 25/2. The aspect 1.5 likewise
             // becomes 3/2.
             return o.frameRate == Rational{25, 2};
         },
         "decimal"},
        {{"-r", "30000/1001"},
         [](auto& o) {
             return o.frameRate == Rational{30000, 1001};
         },
         "fraction"},
        {{"-b", "1.5M"}, [](auto& o) { return o.videoBitRate == 1500000; }, "mega"},
        {{"-ab", "64000"}, [](auto& o) { return o.audioBitRate == 64000; }, "plain bits"},
        {{"-aspect", "16:9"},
         [](auto& o) {
             return o.aspect == Rational{16, 9};
         },
         "ratio"},
        {{"-aspect", "1.5"},
         [](auto& o) {
             return o.aspect == Rational{3, 2};
         },
         "decimal"},
        {{"-vol", "0"}, [](auto& o) { return o.volumePercent == 0; }, "silent"},
        {{"-vol", "400"}, [](auto& o) { return o.volumePercent == 400; }, "loudest"},
        {{"-threads", "auto"}, [](auto& o) { return o.threads == 0; }, "threads"},
        {{"-cropleft", "4", "-cropright", "6", "-cropbottom", "2"},
         [](auto& o) { return o.crop.left == 4 && o.crop.right == 6 && o.crop.bottom == 2; },
         "crop"},
        {{"-padleft", "22", "-padright", "22"},
         [](auto& o) { return o.pad.left == 22 && o.pad.right == 22; },
         "pad"},
        {{"-f", "image2"}, [](auto& o) { return o.format == "image2"; }, "format"},
    };
    for (const auto& c : cases) {
        // The options under test go between the input and the output, so one that takes too many
        // or too few arguments also upsets the output name and the parse fails.
        Args args = {"-i", "in.flv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("out.mp4");
        const auto result = parseOptions(args);
        // A refused line ends the whole test here, because its options would mean nothing to the
        // check; a failed check below lets the remaining cases run.
        ASSERT_TRUE(result.ok) << c.what << ": " << result.message;
        EXPECT_TRUE(c.check(result.options)) << c.what;
    }
}

TEST(QuodecOptions, RefusedCommandLines) {
    struct Case {
        Args args;
        // An entry may be just the opening words. The fuller ones also fix that the message names
        // the offending value and option.
        const char* expected; // the failure word the line starts with
    };
    // Several values lie just past a limit: volume 401 where 400 is accepted, or 75 in the seconds
    // place of "1:75". "-5" and "-1" must be read as bad values of their options, not as unknown
    // options. The "Incorrect command line" cases concern the shape of the line: an option left
    // without its value, a missing, repeated or empty input, and a missing, second or "-" output.
    const std::vector<Case> cases = {
        {{"-i", "in.flv", "-deinterlace", "out.mp4"}, "Unknown option '-deinterlace'"},
        {{"-i", "in.flv", "-s", "abc", "out.mp4"}, "Incorrect value 'abc' for option -s"},
        {{"-i", "in.flv", "-s", "320*", "out.mp4"}, "Incorrect value"},
        {{"-i", "in.flv", "-vol", "401", "out.mp4"}, "Incorrect value"},
        {{"-i", "in.flv", "-vol", "-5", "out.mp4"}, "Incorrect value"},
        {{"-i", "in.flv", "-ss", "1:75", "out.mp4"}, "Incorrect value"},
        {{"-i", "in.flv", "-t", "-1", "out.mp4"}, "Incorrect value"},
        {{"-i", "in.flv", "-b", "fast", "out.mp4"}, "Incorrect value"},
        {{"-i", "in.flv", "-padtop", "x", "out.mp4"}, "Incorrect value"},
        {{"-i", "in.flv", "-ac", "0", "out.mp4"}, "Incorrect value"},
        {{"-i", "in.flv", "-r", "0", "out.mp4"}, "Incorrect value"},
        {{"-i", "in.flv", "-crf", "52", "out.mp4"}, "Incorrect value"},
        {{"-i", "in.flv", "-fit", "1280", "out.mp4"}, "Incorrect value"},
        {{"-i", "in.flv", "-clash", "(new)", "out.mp4"},
         "Incorrect value '(new)' for option -clash"},
        {{"-i", "in.flv", "out.mp4", "-s"}, "Incorrect command line"},
        {{"-i", "in.flv"}, "Incorrect command line"},
        {{"-y", "out.mp4"}, "Incorrect command line"},
        {{"-i", "a.flv", "-i", "b.flv", "out.mp4"}, "Incorrect command line"},
        {{"-i", "a.flv", "first.mp4", "second.mp4"}, "Incorrect command line"},
        {{"-i", "", "out.mp4"}, "Incorrect command line"},
        {{"-i", "a.flv", "-"}, "Incorrect command line"},
        {{}, "Incorrect command line"},
    };
    for (const auto& c : cases) {
        const auto result = parseOptions(c.args);
        EXPECT_FALSE(result.ok) << c.expected;
        // rfind with position 0 looks only at the start of the message, so any wording after the
        // expected part is free to change.
        EXPECT_EQ(result.message.rfind(c.expected, 0), 0u)
            << "got '" << result.message << "', want it to start with '" << c.expected << "'";
    }
}

TEST(QuodecOptions, PathsAreNeverOptions) {
    // A file name after -i is taken whole, whatever it looks like.
    const auto result = parseOptions({"-i", "-s 320x240.flv", "/out/x -vol 5.mp4"});
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.options.input, "-s 320x240.flv");
    EXPECT_EQ(result.options.output, "/out/x -vol 5.mp4");
    // The input's name contains the text "-s 320x240". An unset size shows that the name was not
    // split at its spaces and read as options.
    EXPECT_FALSE(result.options.frameSize.has_value());
}

TEST(QuodecOptions, LaunchToken) {
    EXPECT_TRUE(quodec::startsWithLaunchToken({LaunchToken, "-i", "x"}));
    // An empty list must give false without its first element being read.
    EXPECT_FALSE(quodec::startsWithLaunchToken({}));
    EXPECT_FALSE(quodec::startsWithLaunchToken({"-i", "x"}));
    // The first argument has to equal the token in full; one that merely begins with it is
    // refused.
    EXPECT_FALSE(quodec::startsWithLaunchToken({std::string(LaunchToken) + "X"}));
}
