/*
 * Runs the command line parser on whole command lines and compares the parse it returns, which
 * holds either the options or an error text. One test reads a line using nearly every option field
 * by field, a table then pairs lines that must be refused with the exact message each gives, and
 * the last test looks the options up in the help text. Whether a set of arguments belongs to the
 * command line or to the window is checked next to the accepted lines. The tests share no state.
 */
#include "cli/cli_options.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Runs of spaces yield no empty words, so a value containing a space cannot be written here, and
// an empty value needs the joined form, as in "--dest=".
QStringList words(const char* text) {
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(CliOptions, GoodCommandLines) {
    // The line mixes both ways of giving a value, "--video-quality HIGH" and
    // "--audio-quality=low", and upper with lower case. After the bare "--" a word is a file even
    // when it starts with dashes, as --odd.flv does.
    const CliParse all = parseCliOptions(
        words("--convert --profile x --video-quality HIGH --audio-quality=low --dest out "
              "--start 00:00:05 --length 00:01:00 --zoom 16:9 --crop 8,0,0,8 --volume 150 "
              "--jobs 2 --overwrite --no-cover --no-copy --json a.flv dir -- --odd.flv"));
    ASSERT_TRUE(all.options) << all.error.toStdString();
    const CliOptions& o = *all.options;
    EXPECT_EQ(o.action, CliOptions::Action::Convert);
    EXPECT_EQ(o.profile, QStringLiteral("x"));
    // Quality is kept as an index into high, normal, low: HIGH gives 0 and low gives 2. A line
    // that names no quality gets 1.
    EXPECT_EQ(o.videoQuality, 0);
    EXPECT_EQ(o.audioQuality, 2);
    EXPECT_EQ(o.destination, QStringLiteral("out"));
    EXPECT_EQ(o.start, QStringLiteral("00:00:05"));
    EXPECT_EQ(o.length, QStringLiteral("00:01:00"));
    EXPECT_EQ(o.zoom, 2);
    // A side of 0 becomes an empty string, so "8,0,0,8" is stored as 8, empty, empty, 8.
    EXPECT_EQ(o.crop, (QStringList{"8", "", "", "8"}));
    EXPECT_EQ(o.volume, 150);
    EXPECT_EQ(o.jobs, 2);
    EXPECT_TRUE(o.overwrite);
    EXPECT_TRUE(o.noCover);
    EXPECT_FALSE(o.copy);
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.files, (QStringList{"a.flv", "dir", "--odd.flv"}));

    const CliParse plain = parseCliOptions(words("--convert a.flv"));
    ASSERT_TRUE(plain.options);
    EXPECT_EQ(plain.options->videoQuality, 1);
    EXPECT_FALSE(plain.options->zoom);
    EXPECT_FALSE(plain.options->noCover);
    EXPECT_TRUE(plain.options->copy);
    EXPECT_EQ(parseCliOptions(words("--list-profiles")).options->action,
              CliOptions::Action::ListProfiles);
    EXPECT_EQ(parseCliOptions(words("--help")).options->action, CliOptions::Action::Help);
    EXPECT_TRUE(wantsCommandLine(words("--convert a.flv")));
    // The same two words as above in the other order: the leading file name turns the answer
    // round.
    EXPECT_FALSE(wantsCommandLine(words("a.flv --convert"))); // files for the window
    EXPECT_FALSE(wantsCommandLine({}));
    // Any other option is the command line's to refuse: the window needs a display to start.
    EXPECT_TRUE(wantsCommandLine(words("--bogus")));
}

TEST(CliOptions, EveryBadValueSaysWhichOptionAndWhy) {
    struct Case {
        const char* line;
        const char* error;
    };
    // Apart from the lines that lack an action or a file, each has a single thing wrong, so the
    // message can only be about that. Several values sit just past a limit: 401 for the volume, 0
    // for the jobs, 61 for the minutes.
    const Case cases[] = {
        {"--convert", "--convert needs at least one file or folder"},
        {"a.flv", "say --convert, --list-profiles, --help or --version"},
        {"--convert --fast a.flv", "unknown option --fast"},
        {"--convert a.flv --profile", "--profile needs a value"},
        {"--convert --video-quality best a.flv",
         "--video-quality must be high, normal or low, not \"best\""},
        {"--convert --audio-quality 1 a.flv",
         "--audio-quality must be high, normal or low, not \"1\""},
        {"--convert --start 5 a.flv", "--start must be a time hh:mm:ss, not \"5\""},
        {"--convert --start 00:61:00 a.flv", "--start must be a time hh:mm:ss, not \"00:61:00\""},
        {"--convert --length 00:00:00 a.flv", "--length must be longer than 00:00:00"},
        {"--convert --zoom wide a.flv", "--zoom must be full, keep, 16:9 or 4:3, not \"wide\""},
        {"--convert --crop 1,2,3 a.flv",
         "--crop must be four numbers TOP,LEFT,RIGHT,BOTTOM, not \"1,2,3\""},
        {"--convert --crop 1,x,3,4 a.flv",
         "--crop: \"x\" is not a number of pixels from 0 to 4096"},
        {"--convert --crop 1,-2,3,4 a.flv",
         "--crop: \"-2\" is not a number of pixels from 0 to 4096"},
        {"--convert --volume loud a.flv",
         "--volume must be a whole percentage from 0 to 400, not \"loud\""},
        {"--convert --volume 401 a.flv",
         "--volume must be a whole percentage from 0 to 400, not \"401\""},
        {"--convert --jobs 0 a.flv", "--jobs must be a number of files from 1 to 64, not \"0\""},
        {"--convert --jobs two a.flv",
         "--jobs must be a number of files from 1 to 64, not \"two\""},
        {"--convert --dest= a.flv", "--dest needs a folder"},
    };
    for (const Case& c : cases) {
        const CliParse parse = parseCliOptions(words(c.line));
        EXPECT_FALSE(parse.options) << c.line;
        EXPECT_EQ(parse.error, QString::fromUtf8(c.error)) << c.line;
    }
}

TEST(CliOptions, HelpNamesEveryOption) {
    // This list is kept by hand: an option added to the parser is covered only once it is added
    // here too.
    for (const char* option :
         {"--profile", "--video-quality", "--audio-quality", "--dest", "--start", "--length",
          "--zoom", "--crop", "--volume", "--jobs", "--overwrite", "--no-cover", "--no-copy",
          "--json", "--list-profiles", "--help", "--version"}) {
        EXPECT_TRUE(cliHelpText().contains(QString::fromLatin1(option))) << option;
    }
}

} // namespace
