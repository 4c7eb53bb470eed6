#pragma once

#include <QString>

#include <functional>

// The rules by which a name typed over a row's Destination cell becomes the job's output
// name. Window-independent; the name editor asks the user through the callbacks.

// The source name cut before the first occurrence of its extension ("clip.flv" gives
// "clip"); a name without an extension, or with nothing before it, is kept whole.
QString sourceStem(const QString& sourceName);

// The typed text completed: "/" and NUL (which would lead out of the destination folder)
// become "_"; an empty text or one starting with a blank becomes the source stem; the
// extension is set to `outputExt` (letter case included); a name left without a stem takes
// the source stem; the stem is shortened where the name would not fit below `folder`.
QString completeOutputName(const QString& typed, const QString& sourceName,
                           const QString& outputExt, const QString& folder);

// Answers the clash question "File exists,rewrite?" for a file standing at `path`.
using RewriteQuestion = std::function<bool(const QString& path)>;
// Sets an existing file aside for rewriting; true when nothing stands at the path any more.
using DiscardFile = std::function<bool(const QString& path)>;
// Moves the file to the desktop's trash; removes it only where no trash can take it.
bool moveToTrashOrRemove(const QString& path);

// Paths no name may take over: a job's source, a running job's output.
using ReservedPath = std::function<bool(const QString& path)>;

// The clash loop: while something stands at folder + name, a file is offered for rewriting
// (Yes discards it and keeps the name, even when discarding fails), and a folder, a reserved
// path or a No takes the "(new)" rule (in front of `outputExt` at the end of the name).
// Returns the final name.
QString settleNameClash(const QString& folder, const QString& name, const QString& outputExt,
                        const RewriteQuestion& ask,
                        const DiscardFile& discard = moveToTrashOrRemove,
                        const ReservedPath& reserved = {});
