#pragma once

#include <QString>

#include <functional>
#include <optional>

struct TStartRecord;

// Room for a job's output: its size estimated from its rates and length, against what its
// folder's file system has free. A job that cannot fit is not started; a disk that fills
// during a job stops the jobs to that folder.

// Bytes a job's output may take: its picture and sound rates over its length, with a margin
// for the container and for encoders that overshoot. A rate that cannot be read counts as a
// high one, so that the estimate errs on the side of room; a constant quality ("Quality 23")
// counts by the source's pixels.
qint64 EstimatedOutputBytes(const TStartRecord& record, int seconds);

// Free bytes of the file system that holds a folder; nothing when it cannot be told.
using FreeSpaceProbe = std::function<std::optional<qint64>(const QString& folder)>;
std::optional<qint64> FreeBytesOnDisk(const QString& folder);

// "Not enough space in FOLDER: about N MB needed, M MB free" when `needed` does not fit in
// what the probe says is free; empty when it fits or the free space is unknown.
QString SpaceShortage(const QString& folder, qint64 needed, const FreeSpaceProbe& probe);

// The transcoder's output says that the disk it wrote to is full.
bool ReportsDiskFull(const QString& text);

// The reason a job stopped by a full disk gives.
QString DiskFullText(const QString& folder);
