#pragma once

// Damaged FLV files made from good ones, for the tests of the transcoder on damaged input:
// tag times and codec ids rewritten, bytes flipped with a fixed seed.

#include <QByteArray>

#include <functional>
#include <vector>

namespace damaged_flv {

struct Tag {
    int type = 0;         // 8 audio, 9 video, 18 script data
    qsizetype offset = 0; // of the tag header
    int bodySize = 0;
    qint64 milliseconds = 0;
    int number = 0; // counted per type from 0
};

// The tags of an FLV file in file order (a cut-short last tag left out).
std::vector<Tag> tags(const QByteArray& flv);

// Rewrites the time of every audio and video tag: `change` gets the tag and returns its time.
QByteArray retimed(QByteArray flv, const std::function<qint64(const Tag&)>& change);

// Sets the codec id of the video tags numbered `from` onwards (7 is H.264, 2 the FLV1 codec).
QByteArray videoCodecFrom(QByteArray flv, int from, int codecId);

// Flips `count` bytes inside the audio and video tag bodies, chosen by `seed`; the headers
// stay readable, so the damage reaches the decoders.
QByteArray flippedBytes(QByteArray flv, unsigned seed, int count);

// The file without the given tags (and their back-pointers).
QByteArray withoutTags(const QByteArray& flv, const std::function<bool(const Tag&)>& drop);

// Every back-pointer (the size repeated after a tag) `extra` bytes larger than it should be,
// as early media-server recordings write them.
QByteArray backPointersOff(QByteArray flv, int extra);

} // namespace damaged_flv
