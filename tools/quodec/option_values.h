#pragma once

// Parsers for the values of the classic command-line options. They know nothing about the
// media libraries, so the rules can be tested on their own.

#include <cstdint>
#include <optional>
#include <string>

namespace quodec {

struct Rational {
    int num = 0;
    int den = 1;
    double value() const { return den == 0 ? 0.0 : static_cast<double>(num) / den; }
    bool operator==(const Rational& other) const { return num == other.num && den == other.den; }
};

struct FrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const FrameSize& other) const {
        return width == other.width && height == other.height;
    }
};

// Seconds ("12", "0.001") or "[hh:]mm:ss[.frac]". Negative times are refused.
std::optional<double> parseTime(const std::string& text);

// "320*240", "320x240" or "320X240"; both sides positive and at most 16384.
std::optional<FrameSize> parseFrameSize(const std::string& text);

// Bits per second with an optional k/K (x1000), M (x1000000) suffix: "1200k", "96k", "64000".
std::optional<std::int64_t> parseBitRate(const std::string& text);

// "25", "12.5", "29.97" (taken as 30000/1001), "30000/1001"; positive, at most 1000.
std::optional<Rational> parseFrameRate(const std::string& text);

// Display aspect as "16:9", "320:182" or a decimal "1.7778".
std::optional<Rational> parseAspect(const std::string& text);

// A whole number within [low, high].
std::optional<int> parseInteger(const std::string& text, int low, int high);

// A decimal number within [low, high].
std::optional<double> parseDecimal(const std::string& text, double low, double high);

} // namespace quodec
