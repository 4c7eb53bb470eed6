/*
 * Turns the input's metadata pairs into a short list of output tags using plain string and integer
 * work. carriedTags looks up keys in order of preference through firstValue, which cleans each
 * matching value with cleanTagText and treats one that cleans to nothing as absent. Dates go on to
 * isoDate, which tries readIso, then readWords, and moves a time with a known zone to UTC by way
 * of a day count. The two readers mostly split text into fields, so valid must pass before any
 * calendar arithmetic is done on them.
 */
#include "carried_tags.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quodec {

namespace {

// U+FFFD in UTF-8; cleanTagText relies on its length of three bytes.
const char* const Replacement = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence at `p` (of `left` bytes), 0 when it is not one: overlong
// forms, surrogates and values past U+10FFFF included.
std::size_t sequenceLength(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (c < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 could only start overlong forms, and 0x80 to 0xBF are continuation bytes, so
    // none of them is accepted as a first byte.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop so that a sequence cut off by the end of the text is not read past
    // it.
    if (left < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        value = (value << 6) | (p[i] & 0x3F);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return overlong || surrogate || value > 0x10FFFF ? 0 : length;
}

bool isControl(const unsigned char* p, std::size_t length) {
    if (length == 1) {
        return p[0] < 0x20 || p[0] == 0x7F;
    }
    return length == 2 && p[0] == 0xC2 && p[1] < 0xA0; // U+0080..U+009F
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string lower(std::string text) {
    for (char& c : text) {
        // The cast matters: std::tolower is undefined for a negative char, which UTF-8 bytes can
        // be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

int monthNumber(const std::string& name) {
    static const std::array<const char*, 12> names = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
    // Three letters decide, so "May", "Sept" and "September" all match. The 0 for no match lets
    // readWords spot a weekday and makes valid reject an unknown month.
    const std::string key = lower(name.substr(0, 3));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (key == names[i]) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

bool leapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static const std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12 here, as it indexes the array; valid checks it before calling.
    return month == 2 && leapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
std::int64_t daysFromCivil(int y, int m, int d) {
    // Years are counted from March, which puts the leap day at the end of the year. 2009-05-04
    // gives era 5, year 9 of the era and day 64 of the year, so 730485 + 3351 - 719468 = 14368.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // Rounds down for negative values too, so that doe stays within 0 to 146096. Day 14368 gives
    // era 5 and doe 3351, which leads back to year 9, day 64 and 4 May 2009.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// An empty zoneMinutes means the zone is unknown, not UTC; isoDate then gives the day alone.
struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    bool hasTime = false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::optional<int> zoneMinutes; // east of UTC
};

bool valid(const DateTime& t) {
    // The order counts: the month is checked before daysInMonth uses it. Second 60 is let through
    // for leap seconds, and isoDate lowers it to 59.
    return t.year >= 1900 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour < 24 && t.minute >= 0 &&
           t.minute < 60 && t.second >= 0 && t.second <= 60 &&
           (!t.zoneMinutes || (*t.zoneMinutes > -24 * 60 && *t.zoneMinutes < 24 * 60));
}

// "Z", "UTC", "GMT", "+0200", "+02:00", "-05", or nothing at all.
bool readZone(const std::string& text, std::optional<int>& zone) {
    const std::string rest = lower(trimmed(text));
    if (rest.empty()) {
        return true;
    }
    if (rest == "z" || rest == "utc" || rest == "gmt") {
        zone = 0;
        return true;
    }
    int hours = 0;
    int minutes = 0;
    char sign = 0;
    int used = 0;
    // The forms run from longest to shortest, and %n adds nothing to the count sscanf returns.
    // Comparing used with the length rejects trailing text, such as a zone name after the offset.
    if ((std::sscanf(rest.c_str(), "%c%2d:%2d%n", &sign, &hours, &minutes, &used) == 3 ||
         std::sscanf(rest.c_str(), "%c%2d%2d%n", &sign, &hours, &minutes, &used) == 3 ||
         (minutes = 0, std::sscanf(rest.c_str(), "%c%2d%n", &sign, &hours, &used) == 2)) &&
        static_cast<std::size_t>(used) == rest.size() && (sign == '+' || sign == '-') &&
        hours < 24 && minutes < 60) {
        // The sign applies to the whole sum: "-0530" becomes -330, not -270.
        zone = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
        return true;
    }
    return false;
}

std::optional<DateTime> readIso(const std::string& text) {
    DateTime t;
    int used = 0;
    // Requiring ten characters forces full-width fields, so "2009-5-4" is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &t.year, &t.month, &t.day, &used) != 3 ||
        used != 10) {
        return std::nullopt;
    }
    std::string rest = text.substr(10);
    if (rest.empty()) {
        return t;
    }
    if (rest[0] != 'T' && rest[0] != 't' && rest[0] != ' ') {
        return std::nullopt;
    }
    if (std::sscanf(rest.c_str() + 1, "%2d:%2d:%2d%n", &t.hour, &t.minute, &t.second, &used) != 3 ||
        used != 8) {
        return std::nullopt;
    }
    // Skips the separator and the eight characters of the time.
    rest = rest.substr(9);
    std::size_t fraction = 0;
    if (!rest.empty() && rest[0] == '.') {
        fraction = 1;
        // A fraction is skipped, not rounded: "10:00:00.75Z" keeps second 0 and leaves "Z" for
        // readZone.
        while (fraction < rest.size() && std::isdigit(static_cast<unsigned char>(rest[fraction]))) {
            ++fraction;
        }
    }
    t.hasTime = true;
    if (!readZone(rest.substr(fraction), t.zoneMinutes)) {
        return std::nullopt;
    }
    return t;
}

// "Mon May 04 10:00:00 2009" and "Mon, 04 May 2009 10:00:00 +0000", the weekday optional.
std::optional<DateTime> readWords(const std::string& text) {
    std::string words = text;
    for (char& c : words) {
        if (c == ',') {
            c = ' ';
        }
    }
    char first[16] = {};
    char second[16] = {};
    int used = 0;
    DateTime t;
    if (std::sscanf(words.c_str(), "%15s %15s%n", first, second, &used) != 2) {
        return std::nullopt;
    }
    std::string rest = words;
    // A first word that is neither a month nor a number is taken for the weekday and dropped,
    // leaving " May 04 10:00:00 2009" in the first form.
    if (monthNumber(first) == 0 && !std::isdigit(static_cast<unsigned char>(first[0]))) {
        rest = words.substr(static_cast<std::size_t>(words.find(first) + std::strlen(first)));
    }
    char month[16] = {};
    if (std::sscanf(rest.c_str(), " %15s %2d %2d:%2d:%2d %4d%n", month, &t.day, &t.hour, &t.minute,
                    &t.second, &t.year, &used) == 6) {
        t.hasTime = true;
    } else if (std::sscanf(rest.c_str(), " %2d %15s %4d %2d:%2d:%2d%n", &t.day, month, &t.year,
                           &t.hour, &t.minute, &t.second, &used) == 6) {
        t.hasTime = true;
    } else {
        return std::nullopt;
    }
    t.month = monthNumber(month);
    // What follows the matched part is the zone. The C library's form has none, so its zone stays
    // unknown.
    if (!readZone(rest.substr(static_cast<std::size_t>(used)), t.zoneMinutes)) {
        return std::nullopt;
    }
    return t;
}

std::optional<std::string> firstValue(const std::vector<std::pair<std::string, std::string>>& input,
                                      std::initializer_list<const char*> keys) {
    // The outer loop runs over the keys, so their order wins over the input's: "author" beats an
    // "artist" that stands earlier in the file. Keys must be given in lower case, as only the
    // input's names are lowered.
    for (const char* key : keys) {
        for (const auto& [name, value] : input) {
            if (lower(name) == key) {
                std::string clean = cleanTagText(value);
                if (!clean.empty()) {
                    return clean;
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::string cleanTagText(const std::string& text) {
    std::string clean;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = sequenceLength(p + at, text.size() - at);
        const char* piece = Replacement;
        std::size_t pieceLength = 3;
        if (length != 0) {
            piece = text.data() + at;
            pieceLength = length;
        }
        // A bad byte advances by one only, so a valid character right behind it is still read.
        at += length != 0 ? length : 1;
        if (length != 0 && isControl(reinterpret_cast<const unsigned char*>(piece), length)) {
            // A line break or tab between words stays a blank between them.
            if (piece[0] == '\n' || piece[0] == '\r' || piece[0] == '\t') {
                // Runs collapse to a single blank: "a\r\nb" becomes "a b".
                if (!clean.empty() && clean.back() != ' ') {
                    clean += ' ';
                }
            }
            continue;
        }
        // The whole character must fit: at 254 bytes a two-byte one ends the text rather than
        // being split.
        if (clean.size() + pieceLength > MaxTagBytes) {
            break;
        }
        clean.append(piece, pieceLength);
    }
    return trimmed(clean);
}

std::optional<std::string> isoDate(const std::string& text) {
    const std::string clean = trimmed(cleanTagText(text));
    std::optional<DateTime> t = readIso(clean);
    if (!t) {
        t = readWords(clean);
    }
    if (!t || !valid(*t)) {
        return std::nullopt;
    }
    char out[64];
    if (t->hasTime && t->zoneMinutes) {
        // Subtracting the zone can change the day: 2009-05-04 01:00:00 +0200 falls one hour before
        // day 14368 and comes out as 2009-05-03T23:00:00Z.
        const std::int64_t seconds = daysFromCivil(t->year, t->month, t->day) * 86400 +
                                     t->hour * 3600 + t->minute * 60 + std::min(t->second, 59) -
                                     std::int64_t{*t->zoneMinutes} * 60;
        std::int64_t days = seconds / 86400;
        std::int64_t inDay = seconds % 86400;
        // Division truncates toward zero, so times before 1970 need a borrow: -3600 becomes day -1
        // and 82800 seconds, 23:00 on 1969-12-31.
        if (inDay < 0) {
            inDay += 86400;
            --days;
        }
        int y = 0;
        int m = 0;
        int d = 0;
        civilFromDays(days, y, m, d);
        std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, m, d,
                      static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                      static_cast<int>(inDay % 60));
    } else {
        // Without its zone the hour is not known for sure; the day is.
        std::snprintf(out, sizeof out, "%04d-%02d-%02d", t->year, t->month, t->day);
    }
    return std::string(out);
}

std::string titleFromPath(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // Only the last extension goes, so "my.clip.mp4" gives "my.clip"; a name whose only dot comes
    // first is kept whole.
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return cleanTagText(name);
}

std::vector<Tag> carriedTags(const std::vector<std::pair<std::string, std::string>>& input,
                             const std::string& outputPath, bool* titleFromName) {
    std::vector<Tag> tags;
    std::optional<std::string> title = firstValue(input, {"title"});
    if (titleFromName != nullptr) {
        *titleFromName = !title;
    }
    if (!title) {
        title = titleFromPath(outputPath);
    }
    // The name can clean to nothing as well; then no title is set, though titleFromName still says
    // true.
    if (!title->empty()) {
        tags.push_back({"title", *title});
    }
    if (auto artist = firstValue(input, {"author", "artist", "creator"})) {
        tags.push_back({"artist", *artist});
    }
    // Keys are tried one at a time so that an unreadable date under one falls through to the next;
    // a single lookup of all three would stop at the first value that is not blank.
    for (const char* key : {"creationdate", "creation_time", "date"}) {
        if (auto raw = firstValue(input, {key})) {
            if (auto date = isoDate(*raw)) {
                tags.push_back({"date", *date});
                break;
            }
        }
    }
    if (auto description = firstValue(input, {"description", "comment"})) {
        tags.push_back({"description", *description});
    }
    if (auto copyright = firstValue(input, {"copyright"})) {
        tags.push_back({"copyright", *copyright});
    }
    return tags;
}

} // namespace quodec
