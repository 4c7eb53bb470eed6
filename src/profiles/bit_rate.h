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

// The number of a bit-rate text such as "1500 kbps": everything before "kbps" less the blank
// in front of it. A text without "kbps", without that blank, or with anything but a whole
// number before it throws ConversionError.
int bitRateNumber(const QString& bitRate);

// The quality level a bit rate stands for against a profile's Normal bit rate: greater is
// High, smaller Low, equal Normal. Throws ConversionError as bitRateNumber does.
int qualityLevelOf(const QString& bitRate, const QString& normalBitRate);
