// The probe server's records: what goes out comes back, and a record that breaks a bound or
// its layout is refused as a whole.

#include "probe_channel.h"

#include <gtest/gtest.h>

#include <string>

using namespace probe_channel;

namespace {

// Lowest byte first, whatever the host's byte order: 10000 is 0x2710 and becomes 10 27 00 00.
std::string u32(std::uint32_t value) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xffU));
    }
    return out;
}

// A probe record written by hand, arguments as given.
std::string probeRecord(std::uint32_t count, const std::vector<std::string>& arguments,
                        const std::string& tail = {}) {
    // The head is the kind letter, id 7, the time limit and the count, 13 bytes in all. `count` is
    // not derived from `arguments`, so a record can claim more than it carries.
    std::string out = "P" + u32(7) + u32(10000) + u32(count);
    for (const std::string& argument : arguments) {
        out += u32(static_cast<std::uint32_t>(argument.size())) + argument;
    }
    return out + tail;
}

} // namespace

TEST(ProbeChannel, RecordsComeBackAsTheyWent) {
    Request request;
    request.id = 42;
    request.timeLimitMs = 10000;
    // The lone \xe9 is not valid UTF-8, so this argument survives only if its bytes pass through
    // unconverted. Quotes and spaces need no escaping, since each argument carries its length.
    request.arguments = {"MVX", "-y", "-i", "/v/caf\xe9 \"x\".flv", "-t", "0.001", "/d/inadd.wmv"};
    const auto back = decodeRequest(encodeRequest(request));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->id, 42U);
    EXPECT_EQ(back->timeLimitMs, 10000U);
    EXPECT_EQ(back->arguments, request.arguments);

    // The largest id uses all four bytes, so a truncated or sign-extended field would show up.
    const Report reports[] = {{1, How::Exited, 0, false},
                              {2, How::Exited, 1, false},
                              {3, How::Signalled, 6, false},
                              {4, How::Signalled, 9, true},
                              {0xffffffffU, How::Refused, 0, false}};
    for (const Report& report : reports) {
        const auto got = decodeReport(encodeReport(report));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->id, report.id);
        EXPECT_EQ(got->how, report.how);
        EXPECT_EQ(got->value, report.value);
        EXPECT_EQ(got->timedOut, report.timedOut);
    }
    EXPECT_EQ(decodeHello(encodeHello()), Version);
    EXPECT_EQ(decodeStop(encodeStop(9)), 9U);
}

TEST(ProbeChannel, RefusesRecordsThatBreakTheirBounds) {
    // Exactly MaxArgumentBytes is still accepted; the same text with one more byte is refused
    // below, which pins the bound from both sides.
    const std::string longest(MaxArgumentBytes, 'a');
    EXPECT_TRUE(decodeRequest(probeRecord(2, {"MVX", longest})).has_value());

    // The near-4 GiB row guards against wrapping: its argument starts at offset 17, and 17 +
    // 0xffffffff in 32 bits is 16, which would seem to fit the 18-byte record. The zero-byte row
    // passes its length explicitly, as a plain literal would stop at the zero.
    const struct {
        const char* what;
        std::string record;
    } cases[] = {
        {"empty", ""},
        {"another kind", "S" + u32(7)},
        {"cut in the head", "P" + u32(7) + u32(1)},
        {"no arguments", probeRecord(0, {})},
        {"too many arguments", probeRecord(MaxArguments + 1, std::vector<std::string>(65, "x"))},
        {"fewer arguments than counted", probeRecord(3, {"MVX", "-y"})},
        {"an argument cut short", probeRecord(1, {}, u32(10) + "abc")},
        {"an argument too long", probeRecord(2, {"MVX", longest + "a"})},
        {"a zero byte inside an argument", probeRecord(2, {"MVX", std::string("a\0b", 3)})},
        {"bytes after the last argument", probeRecord(1, {"MVX"}, "junk")},
        {"a length near 4 GiB", probeRecord(1, {}, u32(0xffffffffU) + "x")},
        {"longer than a record may be", probeRecord(1, {"MVX"}, std::string(MaxRecordBytes, 'x'))},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decodeRequest(c.record).has_value()) << c.what;
    }

    // The encoder keeps the same limits and reports failure as an empty string, for an overlong
    // argument as well as for a request without arguments.
    Request tooLong;
    tooLong.arguments = {"MVX", longest + "a"};
    EXPECT_TRUE(encodeRequest(tooLong).empty());
    EXPECT_TRUE(encodeRequest(Request{}).empty());

    EXPECT_EQ(requestId(probeRecord(2, {"MVX"})), 7U); // a bad record is answered by its id
    // A report is the letter, the id, one byte for `how`, the value and one byte for `timedOut`.
    // This one has the full 11 bytes but an unknown `how` of 3; the next lacks its last byte.
    EXPECT_FALSE(decodeReport("E" + u32(1) + std::string(1, '\3') + u32(0) + '\0').has_value());
    EXPECT_FALSE(decodeReport("E" + u32(1) + std::string(1, '\0') + u32(0)).has_value());
    EXPECT_FALSE(decodeHello("H" + u32(1) + "x").has_value());
    EXPECT_FALSE(decodeStop("S" + u32(1) + "x").has_value());
}
