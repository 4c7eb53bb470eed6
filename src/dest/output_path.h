#pragma once

#include <QString>

#include <functional>
#include <optional>

class JobListModel;

// Every rule that names an output file lives here: the "(new)" rule of new jobs, the "-1"
// rule of a conversion, the byte limits of the file system, and the guard that keeps a
// source and a running job's output from ever being a target.

// A folder text and a file name joined with one "/": none is added when the folder text
// already ends with one (a root such as "/").
QString joinFolder(const QString& folder, const QString& fileName);

// The file name with the part after its last dot replaced by the extension (which carries
// its dot); a name without a dot gets the extension appended.
QString replaceExtension(const QString& fileName, const QString& extension);

// Linux takes file names of up to 255 bytes and paths of up to 4095 (in the file-system
// encoding). Output paths are never cut: a name's stem is shortened instead, and a folder
// that leaves no room for a name is refused when it is chosen.
inline constexpr int MaxNameBytes = 255;
inline constexpr int MaxPathBytes = 4095;
// The room a destination folder must leave: one character of stem and the longest output
// extension a job can hold (20 characters, each taken as one byte: extensions are ASCII).
inline constexpr int MinNameRoomBytes = 21;

// Bytes of a text in the file-system encoding.
int fileSystemBytes(const QString& text);
// Bytes left for a file name below the folder: at most MaxNameBytes, less when the path
// would grow past MaxPathBytes.
int nameRoomBelow(const QString& folder);
// Whether a file name of a useful length still fits below the folder.
bool leavesRoomForNames(const QString& folder);
// The stem followed by the tail (an extension, possibly with "(new)" in front), the stem
// shortened by whole characters until the result fits in `maxBytes`; the tail is kept whole.
QString fitName(const QString& stem, const QString& tail, int maxBytes = MaxNameBytes);
// The same, fitted to the room below the folder.
QString fitNameBelow(const QString& folder, const QString& stem, const QString& tail);

// Tells whether something already stands at a path.
using PathTaken = std::function<bool(const QString& path)>;
// Anything at the path (file, folder, or a link even when broken) counts as taken, since the
// transcoder could write none of them.
bool pathTakenOnDisk(const QString& path);

// The "(new)" rule: `name` below the folder, and while `taken` says its path is taken, "(new)"
// put in front of `tail` (the name's end, its extension) and the name built anew from `stem`
// and the tail, the stem shortened where it would not fit; from the third look on, each look
// comes 10 ms after the one before. Returns the name.
QString newMarkedName(const QString& folder, const QString& name, const QString& stem,
                      const QString& tail, const PathTaken& taken);

// The unique output path: folder, source file name with the new extension, and the "(new)"
// rule. Only what exists counts; other jobs are not consulted.
QString uniqueOutputPath(const QString& folder, const QString& sourceFileName,
                         const QString& extension, const PathTaken& taken = pathTakenOnDisk);

// The "-1" rule of a conversion: while `taken` says the output path is taken, "-1" goes in
// front of `outputExt` at the end of the name (or in front of the name's own extension when
// the name was edited to another one), the stem shortened where the name would not fit.
// Nothing when no free name is found (the name cannot change any more, or 10000 renames were
// not enough); `lastTried` then holds the path it stopped at.
std::optional<QString> clashFreeOutputPath(const QString& outputPath, const QString& outputExt,
                                           const PathTaken& taken = pathTakenOnDisk,
                                           QString* lastTried = nullptr);

// True when `path` names, in any spelling, a row's source or the output of a row being
// converted: a file no output name may replace.
bool pathReservedByJobs(const JobListModel& model, const QString& path);
