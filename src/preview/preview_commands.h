#pragma once

#include "platform/player_windows.h"
#include "proc/tool_command.h"

#include <QList>
#include <QString>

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

// The transcoder asked for the one frame at `second` as a bitmap. It has no overwrite switch:
// an existing bitmap is kept and the run fails.
ToolCommand SnapshotCommand(const QString& sourcePath, int second, const QString& snapshotFolder);

// A long file name shows its first 4 and last 8 characters around "...".
QString ShortVideoName(const QString& fileName);

// Which of the windows titled like the player's is the one of the player started as `pid`.
// The window that says it belongs to that process wins. A window that names no process is
// taken only when it was not there yet before the start (`before`); a window of another
// process never is. 0 when none fits.
quint32 ChoosePlayerWindow(const QList<ForeignWindow>& windows, qint64 pid,
                           const QList<quint32>& before);
