#pragma once

#include <QString>
#include <QStringList>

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

// The quality level a bit rate stands for against a profile's Normal bit rate: greater is
// High, smaller Low, equal Normal. Throws ConversionError as bitRateNumber does.
int qualityLevelOf(const QString& bitRate, const QString& normalBitRate);
