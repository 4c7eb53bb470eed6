#include "convert/output_space.h"

#include "profiles/bit_rate.h"
#include "records/start_record.h"

#include <QRegularExpression>
#include <QStorageInfo>

#include <algorithm>

namespace {

// A video rate that cannot be read (no rate: a fixed quantiser) counts as this much.
constexpr qint64 UnknownVideoKbps = 4000;
constexpr qint64 UnknownAudioKbps = 320;
// Encoders hold the average, not every second: a tenth more, and the index and headers.
constexpr double RateMargin = 1.1;
constexpr qint64 FixedMarginBytes = 1024 * 1024;
constexpr qint64 Megabyte = 1000 * 1000;

qint64 kbpsOf(const QString& field, qint64 unknown) {
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d{1,7})\\s*kbps"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = number.match(field);
    return match.hasMatch() ? match.captured(1).toLongLong() : unknown;
}

// A constant-quality picture has no rate of its own: it is estimated from the source's
// pixels at a generous figure per pixel (30 frames a second), never below a floor.
constexpr double QualityBitsPerPixel = 0.1;
constexpr double AssumedFrameRate = 30.0;
constexpr qint64 QualityFloorKbps = 500;

qint64 videoKbpsOf(const TStartRecord& record) {
    if (!qualityRateNumber(record.VBR)) {
        return kbpsOf(record.VBR.text(), UnknownVideoKbps);
    }
    if (record.Width <= 0 || record.Height <= 0) {
        return UnknownVideoKbps;
    }
    const double kbps = static_cast<double>(record.Width) * static_cast<double>(record.Height) *
                        AssumedFrameRate * QualityBitsPerPixel / 1000.0;
    return std::max(QualityFloorKbps, static_cast<qint64>(kbps));
}

} // namespace

qint64 EstimatedOutputBytes(const TStartRecord& record, int seconds) {
    const qint64 kbps = videoKbpsOf(record) + kbpsOf(record.ABR.text(), UnknownAudioKbps);
    const double bytes = static_cast<double>(kbps) * 1000.0 / 8.0 * std::max(0, seconds);
    return static_cast<qint64>(bytes * RateMargin) + FixedMarginBytes;
}

std::optional<qint64> FreeBytesOnDisk(const QString& folder) {
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady()) {
        return std::nullopt;
    }
    return storage.bytesAvailable();
}

QString SpaceShortage(const QString& folder, qint64 needed, const FreeSpaceProbe& probe) {
    const std::optional<qint64> free = probe ? probe(folder) : std::nullopt;
    if (!free || *free >= needed) {
        return {};
    }
    // Rounded up, so that "about 0 MB needed" is never said.
    const qint64 neededMb = (needed + Megabyte - 1) / Megabyte;
    return QStringLiteral("Not enough space in %1: about %2 MB needed, %3 MB free")
        .arg(folder)
        .arg(neededMb)
        .arg(std::max<qint64>(0, *free) / Megabyte);
}

bool ReportsDiskFull(const QString& text) {
    return text.contains(QStringLiteral("disk is full"), Qt::CaseInsensitive) ||
           text.contains(QStringLiteral("No space left on device"), Qt::CaseInsensitive) ||
           text.contains(QStringLiteral("Disk quota exceeded"), Qt::CaseInsensitive);
}

QString DiskFullText(const QString& folder) {
    return QStringLiteral("The destination disk is full (%1)").arg(folder);
}
