#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Quality levels are the item indexes of the Video Quality and Audio Quality lists.
namespace Quality {
inline constexpr int High = 0;
inline constexpr int Normal = 1;
inline constexpr int Low = 2;
// The items of both quality lists, and the one chosen at start.
const QStringList& items();
inline constexpr int Initial = Normal;
} // namespace Quality

// The number of a bit-rate text such as "1500 kbps": the whole number before the first
// "kbps", with or without one blank in between ("1500kbps" is 1500). A text without "kbps",
// or with anything but a whole number before it, throws ConversionError. The one reader of
// bit rates, for profiles and command lines alike.
int bitRateNumber(const QString& bitRate);

// A video rate may also name a constant quality instead of a bit rate: "Quality 23", the
// encoder's quality figure, where a smaller number is a better picture.
inline const QString QualityRatePrefix = QStringLiteral("Quality ");

// The figure of a constant-quality rate ("Quality 23" is 23); nothing for any other text.
std::optional<int> qualityRateNumber(const QString& rate);

// The quality level a bit rate stands for against a profile's Normal bit rate: greater is
// High, smaller Low, equal Normal; for two constant-quality rates a smaller figure is High.
// Throws ConversionError as bitRateNumber does, also when only one of them is a quality.
int qualityLevelOf(const QString& bitRate, const QString& normalBitRate);
