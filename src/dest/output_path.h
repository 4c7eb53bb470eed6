#pragma once

#include <QString>

#include <functional>

// A folder text and a file name joined with one "/": none is added when the folder text
// already ends with one (a root such as "/").
QString joinFolder(const QString& folder, const QString& fileName);

// The file name with the part after its last dot replaced by the extension (which carries
// its dot); a name without a dot gets the extension appended.
QString replaceExtension(const QString& fileName, const QString& extension);

// Tells whether something already stands at a path.
using PathTaken = std::function<bool(const QString& path)>;
// Anything at the path (file, folder, or a link even when broken) counts as taken, since the
// transcoder could write none of them.
bool pathTakenOnDisk(const QString& path);

// The unique output path: folder, source file name with the new extension, and "(new)" put
// in front of the final extension as long as something stands at that path, with a 10 ms
// pause before each further look. Only what exists counts; other jobs are not consulted.
QString uniqueOutputPath(const QString& folder, const QString& sourceFileName,
                         const QString& extension, const PathTaken& taken = pathTakenOnDisk);
