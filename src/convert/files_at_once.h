#pragma once

#include <QString>
#include <QStringList>

// How many files a run converts at once. The user's choice is Automatic (0) or a number from
// 1 to the machine's cores; it is kept in a small INI file of the user's own.
namespace FilesAtOnce {

constexpr int Automatic = 0;

// The number Automatic stands for: one file per one and a half cores for MPEG-4 (a transcoder
// keeps about 1.4 cores busy), one per two cores for H.264, and two on a machine of two cores
// for either, which measured best there. `anyH264` when some file of the run is H.264.
int automatic(int cores, bool anyH264);

// Whether a job of this profile codec counts as H.264 above: the H.264 encoders and the
// H.265 one, which keep even more cores busy.
bool countsAsH264(const QString& videoCodec);

// The number a run uses for the user's choice; a choice past the cores counts as the cores.
int forRun(int choice, int cores, bool anyH264);

// The drop-down list's texts: "Automatic", then "1" to the number of cores.
QStringList choices(int cores);

// The choice kept in the INI file; Automatic when there is none or it is not usable.
int read(const QString& iniPath, int cores);
bool write(const QString& iniPath, int choice);

} // namespace FilesAtOnce
