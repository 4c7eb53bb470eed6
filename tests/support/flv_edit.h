#pragma once

// Edits of generated FLV files that make them look like the recordings of real encoders and
// live-stream recorders: a header whose duration is wrong or missing, a fragment that starts
// without a key frame.

#include <QString>

#include <optional>

namespace fixtures {

// Rewrites the "duration" of the FLV file's onMetaData in place: a number of seconds, or
// nothing to take the key out (renamed, so no reader finds it). False when there is none.
bool setFlvHeaderDuration(const QString& path, std::optional<double> seconds);

// Writes `to`: the FLV file `from` without its sound and picture tags before `fromMs`, as a
// piece cut out of a longer recording; the file header, the metadata and the codec set-up
// tags are kept, the time stamps are not changed.
bool cutFlv(const QString& from, const QString& to, int fromMs);

// Writes `to`: the tags of `first`, then the sound and picture tags of `second` (codec set-up
// tags included) with their time stamps moved to follow on, as a live-stream recorder writes a
// stream whose picture size changed midway.
bool joinFlv(const QString& first, const QString& second, const QString& to);

} // namespace fixtures
