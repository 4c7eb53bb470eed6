/*
 * Turns the text of numeric options into checked values; text that is malformed or out of range
 * comes back as an empty optional, with no message. Two strict readers carry the rest: one for
 * whole numbers made of digits alone, one for plain decimals. Times, sizes, bit rates, frame rates
 * and aspects are cut at their separators and the pieces handed to these readers. Frame rates and
 * aspects stay fractions in lowest terms, so no precision is lost to floating point. Nothing is
 * shared between calls, so their order does not matter.
 */
#include "option_values.h"

#include <charconv>
#include <cmath>
#include <numeric>
#include <vector>

namespace quodec {

namespace {

constexpr int MaxPictureSide = 16384;

bool allDigits(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A plain decimal: digits with at most one point, no sign, no exponent.
bool isPlainDecimal(const std::string& text) {
    bool seenDigit = false;
    bool seenPoint = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            seenDigit = true;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            return false;
        }
    }
    // Needs one digit somewhere: "5." and ".5" pass, while "." and the empty string do not.
    return seenDigit;
}

// The shape is checked first because from_chars alone would also take "-1", "1e5", "inf" and
// "nan". It ignores the locale, so the point is the decimal mark everywhere.
std::optional<double> plainDecimal(const std::string& text) {
    if (!isPlainDecimal(text)) {
        return std::nullopt;
    }
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Keeps empty pieces: "1::2" gives "1", "" and "2", and empty text gives one empty piece. Callers
// rely on this to reject a missing field.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto pos = text.find(separator, start);
        parts.push_back(text.substr(start, pos - start));
        if (pos == std::string::npos) {
            return parts;
        }
        start = pos + 1;
    }
}

// A decimal as an exact fraction: "12.5" gives 25/2.
std::optional<Rational> decimalFraction(const std::string& text) {
    if (!isPlainDecimal(text)) {
        return std::nullopt;
    }
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // Digits past the sixth are cut, not rounded. With at most nine whole digits, the numerator
    // stays below 10^15 and the sums below cannot overflow 64 bits.
    if (fraction.size() > 6) {
        fraction.resize(6);
    }
    std::int64_t den = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        den *= 10;
    }
    if (whole.size() > 9) {
        return std::nullopt;
    }
    const std::int64_t wholeValue = whole.empty() ? 0 : std::stoll(whole);
    const std::int64_t fractionValue = fraction.empty() ? 0 : std::stoll(fraction);
    std::int64_t num = wholeValue * den + fractionValue;
    const std::int64_t divisor = std::gcd(num, den);
    if (divisor > 1) {
        num /= divisor;
        den /= divisor;
    }
    // Checked after reducing, so that both parts fit an int. Zero is refused here too, including a
    // value whose only nonzero digits were cut off.
    if (num > 1000000000 || num <= 0) {
        return std::nullopt;
    }
    return Rational{static_cast<int>(num), static_cast<int>(den)};
}

// Both parts start at 1, so the divisor is never zero: "1920" and "1080" share 120 and give 16/9.
std::optional<Rational> ratioOfWholeNumbers(const std::string& left, const std::string& right) {
    const auto num = parseInteger(left, 1, 1000000);
    const auto den = parseInteger(right, 1, 1000000);
    if (!num || !den) {
        return std::nullopt;
    }
    const int divisor = std::gcd(*num, *den);
    return Rational{*num / divisor, *den / divisor};
}

} // namespace

std::optional<int> parseInteger(const std::string& text, int low, int high) {
    // Nine digits at most keep std::stoi from overflowing and throwing. Leading zeros count toward
    // the nine.
    if (!allDigits(text) || text.size() > 9) {
        return std::nullopt;
    }
    const int value = std::stoi(text);
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDecimal(const std::string& text, double low, double high) {
    const auto value = plainDecimal(text);
    if (!value || *value < low || *value > high) {
        return std::nullopt;
    }
    return value;
}

// Each field multiplies the sum so far by 60: "1:02:03.5" goes 1, 62, 3723.5. Only the last field
// may have a fraction, and the leading one may pass 59, so "90:15" is 5415 seconds.
std::optional<double> parseTime(const std::string& text) {
    const std::vector<std::string> parts = split(text, ':');
    if (parts.size() > 3) {
        return std::nullopt;
    }
    double seconds = 0.0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (last) {
            const auto value = plainDecimal(parts[i]);
            // Minutes and seconds below an hour field stay below 60.
            if (!value || (parts.size() > 1 && *value >= 60.0)) {
                return std::nullopt;
            }
            seconds = seconds * 60.0 + *value;
        } else {
            const bool minutes = parts.size() == 3 && i == 1;
            const auto value = parseInteger(parts[i], 0, minutes ? 59 : 99999);
            if (!value) {
                return std::nullopt;
            }
            seconds = seconds * 60.0 + *value;
        }
    }
    return seconds;
}

std::optional<FrameSize> parseFrameSize(const std::string& text) {
    auto separator = text.find('*');
    if (separator == std::string::npos) {
        separator = text.find_first_of("xX");
    }
    if (separator == std::string::npos) {
        return std::nullopt;
    }
    const auto width = parseInteger(text.substr(0, separator), 1, MaxPictureSide);
    const auto height = parseInteger(text.substr(separator + 1), 1, MaxPictureSide);
    if (!width || !height) {
        return std::nullopt;
    }
    return FrameSize{*width, *height};
}

std::optional<std::int64_t> parseBitRate(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    double factor = 1.0;
    std::string number = text;
    const char unit = text.back();
    if (unit == 'k' || unit == 'K') {
        factor = 1000.0;
        number.pop_back();
    } else if (unit == 'M') {
        // Only a capital M means millions; a small one stays in the number and fails the decimal
        // check. "1.5M" gives 1500000.
        factor = 1000000.0;
        number.pop_back();
    }
    const auto value = plainDecimal(number);
    if (!value) {
        return std::nullopt;
    }
    const double bits = *value * factor;
    if (bits < 1.0 || bits > 1e9) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::llround(bits));
}

std::optional<Rational> parseFrameRate(const std::string& text) {
    std::optional<Rational> rate;
    const auto slash = text.find('/');
    if (slash != std::string::npos) {
        rate = ratioOfWholeNumbers(text.substr(0, slash), text.substr(slash + 1));
    } else {
        rate = decimalFraction(text);
        if (rate) {
            // The broadcast rates written as decimals mean their exact fractions.
            for (const int base : {24000, 30000, 60000}) {
                // "29.97" is within 0.005 of 30000/1001 and becomes it, as "23.98" becomes
                // 24000/1001; "24" is 0.024 away and stays 24/1. Widening the margin to that gap
                // would change whole rates. Rates written with a slash skip this step.
                if (std::fabs(rate->value() - base / 1001.0) < 0.005) {
                    rate = Rational{base, 1001};
                }
            }
        }
    }
    if (!rate || rate->value() <= 0.0 || rate->value() > 1000.0) {
        return std::nullopt;
    }
    return rate;
}

// Takes "16:9" or a decimal: "1.7778" becomes 8889/5000, not 16/9.
std::optional<Rational> parseAspect(const std::string& text) {
    const auto colon = text.find(':');
    std::optional<Rational> aspect =
        colon != std::string::npos
            ? ratioOfWholeNumbers(text.substr(0, colon), text.substr(colon + 1))
            : decimalFraction(text);
    if (!aspect || aspect->value() < 0.01 || aspect->value() > 100.0) {
        return std::nullopt;
    }
    return aspect;
}

} // namespace quodec
