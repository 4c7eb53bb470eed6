#pragma once

// Edits of generated FLV files that make them look like the recordings of real encoders and
// live-stream recorders: a header whose duration is wrong or missing, a fragment that starts
// without a key frame.

#include <QString>

#include <QByteArray>

#include <optional>
#include <vector>

namespace fixtures {

// Rewrites the "duration" of the FLV file's onMetaData in place: a number of seconds, or
// nothing to take the key out (renamed, so no reader finds it). False when there is none.
bool setFlvHeaderDuration(const QString& path, std::optional<double> seconds);

// Writes `to`: the FLV file `from` without its sound and picture tags before `fromMs`, as a
// piece cut out of a longer recording; the file header, the metadata and the codec set-up
// tags are kept, the time stamps are not changed.
bool cutFlv(const QString& from, const QString& to, int fromMs);

// One "onCuePoint" script tag as FLV writers put them between the sound and picture tags.
struct CuePointTag {
    QByteArray name; // written as it stands, odd bytes included; no "name" key when null
    double seconds = 0.0;
    QByteArray type = "navigation";
    bool ecmaArray = false; // the values in an ECMA array instead of an object
};

// The AMF0 data of the cue point's script tag: the string "onCuePoint", then an object (or an
// ECMA array) with "name", "time", "type" and "parameters" (an object with one string).
QByteArray cuePointData(const CuePointTag& cue);

// Rewrites the FLV file at `path` with a script tag for each cue point, stamped with its time
// and put before the first sound or picture tag that comes at or after it. False when the file
// is no FLV.
bool insertFlvCuePoints(const QString& path, const std::vector<CuePointTag>& cues);
// Writes `to`: the tags of `first`, then the sound and picture tags of `second` (codec set-up
// tags included) with their time stamps moved to follow on, as a live-stream recorder writes a
// stream whose picture size changed midway.
bool joinFlv(const QString& first, const QString& second, const QString& to);

} // namespace fixtures
