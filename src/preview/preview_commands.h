#pragma once

#include "platform/player_windows.h"
#include "proc/tool_command.h"

#include <QList>
#include <QString>

#include <optional>

// The player's title, by which its window is found.
inline const QString PlayerWindowTitle = QStringLiteral("Preview");

// The player's command line: `Vuplay`, the token, "  -ss  " and the start second,
// " -x 320 -y 240  " and the quoted source. The trim dialog's ends in one more blank.
enum class TrailingBlank { No, Yes };
ToolCommand PlayerCommand(int startSecond, const QString& sourcePath,
                          TrailingBlank trailing = TrailingBlank::No);

// Where a snapshot of `sourcePath` at `second` goes: the folder (with its trailing "/"), the
// source's file name with its extension, "-", the second and ".bmp".
QString SnapshotPath(const QString& snapshotFolder, const QString& sourcePath, int second);

// The transcoder asked for the one frame at `seconds` as a bitmap, named after the whole
// second. A time between two seconds is given with three decimals. It has no overwrite
// switch: an existing bitmap is kept and the run fails.
ToolCommand SnapshotCommand(const QString& sourcePath, double seconds,
                            const QString& snapshotFolder);

// One frame at `seconds` into a bitmap of the program's own (the crop dialog's picture),
// written over when it is there.
ToolCommand FrameCommand(const QString& sourcePath, double seconds, const QString& bitmapPath);

// The player's word on each pause: "pause seconds=<s>", the time of the picture that stays
// on screen. Nothing for any other line.
std::optional<double> PausedAtSeconds(const QString& line);

// A long file name shows its first 4 and last 8 characters around "...".
QString ShortVideoName(const QString& fileName);

// Which of the windows titled like the player's is the one of the player started as `pid`.
// The window that says it belongs to that process wins. A window that names no process is
// taken only when it was not there yet before the start (`before`); a window of another
// process never is. 0 when none fits.
quint32 ChoosePlayerWindow(const QList<ForeignWindow>& windows, qint64 pid,
                           const QList<quint32>& before);
