// The tags and chapters an output gets from what its input says: text cleaned and cut, dates
// read from the forms FLV writers use, the keys picked, cue points placed on the range.

#include "carried_tags.h"
#include "chapter_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quodec;

namespace {

TEST(CarriedTags, TextIsCleanedAndCut) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Removing a control character leaves what follows it, so the escape sequence keeps its
    // "[31m". A line break of two characters becomes one space, yet spaces already inside the text
    // are not merged, as the C1 case shows. Invalid UTF-8 gives one replacement character for each
    // bad byte: two for the overlong form, three for the surrogate.
    const Case cases[] = {
        {"Plain title", "Plain title"},
        {"Bell\a and\x1b[31m escape", "Bell and[31m escape"},
        {"two\r\nlines\tand tab", "two lines and tab"},
        {"  blanks around  ", "blanks around"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong \xC0\xAF slash", "overlong \xEF\xBF\xBD\xEF\xBF\xBD slash"},
        {"surrogate \xED\xA0\x80.", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD."},
        {"C1 \xC2\x85 control", "C1  control"},
        {"\x01\x02", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cleanTagText(c.in), c.out) << c.in;
    }
    // The length is given because a string built from the bare literal would end at the zero byte.
    EXPECT_EQ(cleanTagText(std::string("nul\0inside", 10)), "nulinside");

    // Cut at 255 bytes, never inside a character: 127 two-byte letters fill 254 bytes.
    const std::string longAscii(300, 'a');
    EXPECT_EQ(cleanTagText(longAscii), std::string(255, 'a'));
    std::string letters;
    // 200 letters are 400 bytes, so the limit falls in the middle of the 128th.
    for (int i = 0; i < 200; ++i) {
        letters += "\xC3\xA9";
    }
    const std::string cut = cleanTagText(letters);
    EXPECT_EQ(cut.size(), 254u);
    EXPECT_EQ(cut.substr(cut.size() - 2), "\xC3\xA9");
}

TEST(CarriedTags, DatesBecomeIso8601) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // A time with an offset is moved to UTC, which may change the day or the year: 01:30 +0200 on
    // 1 January 2010 is 23:30 on 31 December 2009. Without an offset the time is left out.
    // Impossible days, months and hours give no date at all, and 29 February passes for 2008 but
    // not for 2009.
    const Case cases[] = {
        {"Mon May 04 10:00:00 2009", "2009-05-04"},
        {"Mon May  4 10:00:00 2009\n", "2009-05-04"},
        {"Mon, 04 May 2009 10:00:00 +0200", "2009-05-04T08:00:00Z"},
        {"Fri, 01 Jan 2010 01:30:00 +0200", "2009-12-31T23:30:00Z"},
        {"2009-05-04", "2009-05-04"},
        {"2009-05-04T10:00:00Z", "2009-05-04T10:00:00Z"},
        {"2009-05-04T10:00:00.000000Z", "2009-05-04T10:00:00Z"},
        {"2009-05-04 23:00:00-02:00", "2009-05-05T01:00:00Z"},
        {"2009-05-04T10:00:00", "2009-05-04"},
        {"2008-02-29", "2008-02-29"},
        {"2009-02-29", std::nullopt},
        {"Mon Foo 04 10:00:00 2009", std::nullopt},
        {"2009-13-01", std::nullopt},
        {"2009-05-04T25:00:00Z", std::nullopt},
        {"2009-05-04T10:00:00 nonsense", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
        {"0", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isoDate(c.in), c.out) << c.in;
    }
}

TEST(CarriedTags, KeysArePickedAndTheNameStandsInForTheTitle) {
    // Order in the input doesn't decide: "Author" wins over the earlier "creator", whatever its
    // capitals. A date that can't be read is passed over for the next key that has one, here
    // creation_time.
    const std::vector<std::pair<std::string, std::string>> input = {
        {"duration", "12"},
        {"encoder", "Lavf59.27.100"},
        {"creator", "Second Choice"},
        {"Author", "Ann Author"},
        {"creationdate", "not a date"},
        {"creation_time", "2009-05-04T10:00:00.000000Z"},
        {"description", "About\x01 it"},
        {"copyright", "(c) 2009"},
        {"videodatarate", "400"},
    };
    bool fromName = true;
    // The title comes from the output path, without the directory and the last extension only, so
    // ".v2" stays.
    const auto tags = carriedTags(input, "/out/My clip.v2.mp4", &fromName);
    std::vector<std::pair<std::string, std::string>> got;
    for (const Tag& tag : tags) {
        got.emplace_back(tag.key, tag.value);
    }
    const std::vector<std::pair<std::string, std::string>> want = {
        {"title", "My clip.v2"},     {"artist", "Ann Author"},  {"date", "2009-05-04T10:00:00Z"},
        {"description", "About it"}, {"copyright", "(c) 2009"},
    };
    EXPECT_EQ(got, want);
    EXPECT_TRUE(fromName);

    // A title of blanks is empty once cleaned and doesn't count; the next one is taken, and the
    // flag is set to false because the file name wasn't needed.
    const auto titled = carriedTags({{"title", "  "}, {"TITLE", "Real"}}, "x.mp4", &fromName);
    ASSERT_EQ(titled.size(), 1u);
    EXPECT_EQ(titled[0].value, "Real");
    EXPECT_FALSE(fromName);
    // A leading dot starts a hidden file's name, not an extension.
    EXPECT_EQ(titleFromPath("/a/b/.hidden"), ".hidden");
    EXPECT_EQ(titleFromPath("noext"), "noext");
}

TEST(ChapterPlan, CuePointsArePlacedOnTheRange) {
    // Infinity stands for a length that isn't known; the last chapter then has no end.
    const double open = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<CueMark> cues;
        double start;
        double length;
        std::vector<Chapter> want;
    };
    // A chapter ends where the next begins, the last at the end of the range. The one-second gap
    // is measured from the last cue kept: after 2, 2.9 is dropped, while 3.0 is exactly a second
    // later and stays. A range from 3 of length 4 includes a cue at 3 but not one at 7.
    const Case cases[] = {
        {"none", {}, 0, 10, {}},
        {"named and unnamed",
         {{"Intro", 0}, {"", 4}, {"End", 8}},
         0,
         10,
         {{"Intro", 0, 4}, {"Chapter 2", 4, 8}, {"End", 8, 10}}},
        {"sorted by time, the first within a second starts at 0",
         {{"b", 5}, {"a", 0.5}},
         0,
         10,
         {{"a", 0, 5}, {"b", 5, 10}}},
        {"a later first one gets a chapter at 0",
         {{"Late", 3}},
         0,
         10,
         {{"Chapter 1", 0, 3}, {"Late", 3, 10}}},
        {"closer than a second: the first wins",
         {{"one", 2}, {"two", 2.9}, {"three", 3.0}},
         0,
         10,
         {{"Chapter 1", 0, 2}, {"one", 2, 3}, {"three", 3, 10}}},
        {"trimmed: moved by the start, outside dropped",
         {{"before", 1}, {"at", 3}, {"in", 5}, {"after", 7}},
         3,
         4,
         {{"at", 0, 2}, {"in", 2, 4}}},
        {"only outside the range", {{"x", 1}, {"y", 9}}, 2, 5, {}},
        {"length unknown", {{"a", 0}, {"b", 100}}, 0, open, {{"a", 0, 100}, {"b", 100, open}}},
        {"odd name cleaned", {{"A\x07\xFF", 0}}, 0, 1, {{"A\xEF\xBF\xBD", 0, 1}}},
    };
    for (const Case& c : cases) {
        const auto got = planChapters(c.cues, c.start, c.length);
        // The counts must agree before both lists are indexed below.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].title, c.want[i].title) << c.what << " #" << i;
            EXPECT_DOUBLE_EQ(got[i].start, c.want[i].start) << c.what << " #" << i;
            // This comparison takes two infinities as equal, which the case of unknown length
            // needs.
            EXPECT_DOUBLE_EQ(got[i].end, c.want[i].end) << c.what << " #" << i;
        }
    }
}

} // namespace
