/*
 * Checks that a line feed, a carriage return or the pair of them ends one line, so text after the
 * last break counts as a line if there is any.
 */
#include "convert/log_lines.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(LogLines, EveryBreakEndsALine) {
    struct Case {
        const char* name;
        QString text;
        QStringList lines;
    };
    // Empty text gives no lines, but a lone break gives one empty line, because the break ends it.
    const Case cases[] = {
        {"nothing", "", {}},
        {"one line without a break", "Duration: 00:00:10.00", {"Duration: 00:00:10.00"}},
        {"trailing break adds no empty line", "a\r\n", {"a"}},
        {"progress lines rewritten in place",
         "time=1.00 bitrate=1\rtime=2.00 bitrate=1\r",
         {"time=1.00 bitrate=1", "time=2.00 bitrate=1"}},
        {"mixed breaks", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"empty lines kept", "a\r\rb\n\nc", {"a", "", "b", "", "c"}},
        {"only a break", "\r\n", {""}},
        {"line feed then carriage return is two breaks", "a\n\rb", {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitLogLines(c.text), c.lines) << c.name;
    }
}

} // namespace
