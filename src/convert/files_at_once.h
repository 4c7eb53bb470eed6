#pragma once

#include <QString>
#include <QStringList>

// How many files a run converts at once. The user's choice is Automatic (0) or a number from
// 1 to the machine's cores; it is kept in a small INI file of the user's own.
namespace FilesAtOnce {

constexpr int Automatic = 0;

// The number Automatic stands for: each MPEG-4 transcoder keeps about one and a half cores
// busy, an H.264 one about three (it encodes on three threads), so the run takes as many
// files as the cores can keep fed. `anyH264` when some file of the run is encoded in H.264.
int automatic(int cores, bool anyH264);

// The number a run uses for the user's choice; a choice past the cores counts as the cores.
int forRun(int choice, int cores, bool anyH264);

// The drop-down list's texts: "Automatic", then "1" to the number of cores.
QStringList choices(int cores);

// The choice kept in the INI file; Automatic when there is none or it is not usable.
int read(const QString& iniPath, int cores);
bool write(const QString& iniPath, int choice);

} // namespace FilesAtOnce
