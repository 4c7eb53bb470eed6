/*
 * Reads a whole FLV file into memory, walks its tags and writes an edited byte array back, with no
 * decoding. Insertion, cutting and joining share one walk: it starts behind the file header, takes
 * each tag's length from the tag's own header and copies or drops whole tags. The duration edit
 * instead patches bytes it finds by searching. The put functions append big-endian AMF0 pieces to
 * a buffer, from which the cue point data and then its script tag are built.
 */
#include "flv_edit.h"

#include "test_files.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace fixtures {

namespace {

constexpr int FileHeaderSize = 13; // signature, flags, offset, and the first previous size
constexpr int TagHeaderSize = 11;
constexpr int TagTrailerSize = 4;

std::uint32_t byteAt(const QByteArray& bytes, qsizetype i) {
    // Plain char may be signed: without this cast 0xff would widen to 0xffffffff and spoil the
    // shifts and ORs built on it.
    return static_cast<unsigned char>(bytes[i]);
}

std::uint32_t be24(const QByteArray& bytes, qsizetype i) {
    return byteAt(bytes, i) << 16 | byteAt(bytes, i + 1) << 8 | byteAt(bytes, i + 2);
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A tag that sets up a decoder rather than holding a picture or sound: AVC's configuration,
// AAC's audio specific config.
bool codecSetUp(const QByteArray& bytes, qsizetype tag) {
    // The low five bits hold the tag type: 8 is sound, 9 is picture, 18 is script data.
    const std::uint32_t type = byteAt(bytes, tag) & 0x1f;
    const qsizetype data = tag + TagHeaderSize;
    if (data + 1 >= bytes.size()) {
        return false;
    }
    const std::uint32_t first = byteAt(bytes, data);
    // For example, picture data starting 0x17 0x00 is AVC set-up and sound data starting 0xaf 0x00
    // is AAC set-up; a second byte of 1 means ordinary coded data.
    return (type == 9 && (first & 0x0f) == 7 && byteAt(bytes, data + 1) == 0) ||
           (type == 8 && (first >> 4) == 10 && byteAt(bytes, data + 1) == 0);
}

// Appends the lowest `bytes` bytes of the value, highest first: 300 in three bytes gives 00 01 2c.
// Higher bits are dropped silently.
void putBe(QByteArray& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// A property key has a length but no type marker, unlike a string value. The length field has two
// bytes, so the text must stay below 65536 bytes.
void putKey(QByteArray& out, const QByteArray& key) {
    putBe(out, static_cast<std::uint64_t>(key.size()), 2);
    out += key;
}

void putString(QByteArray& out, const QByteArray& text) {
    out += '\x02';
    putKey(out, text);
}

void putNumber(QByteArray& out, double value) {
    std::uint64_t bits = 0;
    // Copies the bit pattern of the double, so that putBe can write it in big-endian order on any
    // host.
    std::memcpy(&bits, &value, sizeof bits);
    out += '\x00';
    putBe(out, bits, 8);
}

void putEnd(QByteArray& out) {
    // An empty key followed by the end marker 9. The explicit length is needed because the literal
    // starts with zero bytes.
    out += QByteArray("\x00\x00\x09", 3);
}

QByteArray scriptTag(const QByteArray& data, std::uint32_t ms) {
    QByteArray tag;
    tag += '\x12';
    putBe(tag, static_cast<std::uint64_t>(data.size()), 3);
    // The time stamp is split: its low 24 bits come first, then its top 8 bits in a byte of their
    // own. The readers below join them the same way.
    putBe(tag, ms & 0xffffff, 3);
    putBe(tag, ms >> 24, 1);
    putBe(tag, 0, 3);
    tag += data;
    putBe(tag, static_cast<std::uint64_t>(TagHeaderSize + data.size()), 4);
    return tag;
}

} // namespace

QByteArray cuePointData(const CuePointTag& cue) {
    QByteArray data;
    putString(data, "onCuePoint");
    if (cue.ecmaArray) {
        data += '\x08';
        // The count covers "time", "type" and "parameters", plus "name" if present. It must be
        // changed along with the keys written below.
        putBe(data, cue.name.isNull() ? 3 : 4, 4);
    } else {
        data += '\x03';
    }
    if (!cue.name.isNull()) {
        putKey(data, "name");
        putString(data, cue.name);
    }
    putKey(data, "time");
    putNumber(data, cue.seconds);
    putKey(data, "type");
    putString(data, cue.type);
    putKey(data, "parameters");
    data += '\x03';
    putKey(data, "caption");
    putString(data, "said here");
    // The first end closes "parameters", the second the outer object or array.
    putEnd(data);
    putEnd(data);
    return data;
}

bool insertFlvCuePoints(const QString& path, const std::vector<CuePointTag>& cues) {
    const QByteArray bytes = testfiles::readAll(path);
    if (bytes.size() < FileHeaderSize || !bytes.startsWith("FLV")) {
        return false;
    }
    QByteArray out = bytes.left(FileHeaderSize);
    std::vector<bool> placed(cues.size(), false);
    // Writes the cues due by `seconds` that are still waiting. Cues due before the same tag keep
    // their order in `cues`, not their time order. A negative time is stamped 0, while the cue's
    // data keeps the negative value.
    const auto placeUpTo = [&](double seconds) {
        for (std::size_t i = 0; i < cues.size(); ++i) {
            if (!placed[i] && cues[i].seconds <= seconds) {
                out += scriptTag(cuePointData(cues[i]),
                                 static_cast<std::uint32_t>(std::max(0.0, cues[i].seconds) * 1000));
                placed[i] = true;
            }
        }
    };
    qsizetype tag = FileHeaderSize;
    while (tag + TagHeaderSize <= bytes.size()) {
        const qsizetype size = TagHeaderSize + be24(bytes, tag + 1) + TagTrailerSize;
        const std::uint32_t type = byteAt(bytes, tag) & 0x1f;
        const auto stamp =
            static_cast<std::int64_t>(be24(bytes, tag + 4) | byteAt(bytes, tag + 7) << 24);
        // Script tags do not trigger cues, so a leading onMetaData stays ahead of a cue at 0
        // seconds.
        if (type != 18) {
            placeUpTo(static_cast<double>(stamp) / 1000.0);
        }
        out += bytes.mid(tag, size);
        tag += size;
    }
    // Cues later than the last sound or picture tag are still waiting here and go to the end of
    // the file.
    placeUpTo(1e12);
    return writeAll(path, out);
}

bool setFlvHeaderDuration(const QString& path, std::optional<double> seconds) {
    QByteArray bytes = testfiles::readAll(path);
    // The key's two-byte length, its text and the number marker 0, so only a duration stored as a
    // number matches. The literal is split because "\x08d" would be read as one longer hex escape.
    static const QByteArray key("\x00\x08"
                                "duration\x00",
                                11);
    const qsizetype at = bytes.indexOf(key);
    if (at < 0 || at + key.size() + 8 > bytes.size()) {
        return false;
    }
    if (seconds) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &*seconds, sizeof bits);
        for (int i = 0; i < 8; ++i) {
            bytes[at + key.size() + i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xff);
        }
    } else {
        // "duration" becomes "xuration": the length is unchanged, so the sizes stored in the tag
        // still hold.
        bytes[at + 2] = 'x';
    }
    return writeAll(path, bytes);
}

bool cutFlv(const QString& from, const QString& to, int fromMs) {
    const QByteArray bytes = testfiles::readAll(from);
    if (bytes.size() < FileHeaderSize || !bytes.startsWith("FLV")) {
        return false;
    }
    QByteArray cut = bytes.left(FileHeaderSize);
    qsizetype tag = FileHeaderSize;
    while (tag + TagHeaderSize <= bytes.size()) {
        const qsizetype size = TagHeaderSize + be24(bytes, tag + 1) + TagTrailerSize;
        const std::uint32_t type = byteAt(bytes, tag) & 0x1f;
        // Signed, so that a negative `fromMs` compares correctly and keeps every tag.
        const auto stamp =
            static_cast<std::int64_t>(be24(bytes, tag + 4) | byteAt(bytes, tag + 7) << 24);
        if (type == 18 || codecSetUp(bytes, tag) || stamp >= fromMs) {
            cut += bytes.mid(tag, size);
        }
        tag += size;
    }
    return writeAll(to, cut);
}

bool joinFlv(const QString& first, const QString& second, const QString& to) {
    const QByteArray a = testfiles::readAll(first);
    const QByteArray b = testfiles::readAll(second);
    if (a.size() < FileHeaderSize || !a.startsWith("FLV") || b.size() < FileHeaderSize ||
        !b.startsWith("FLV")) {
        return false;
    }
    QByteArray joined = a;
    std::uint32_t last = 0;
    for (qsizetype tag = FileHeaderSize; tag + TagHeaderSize <= a.size();
         tag += TagHeaderSize + be24(a, tag + 1) + TagTrailerSize) {
        // Takes the highest stamp, since the final tag need not carry it.
        last = std::max(last, be24(a, tag + 4) | byteAt(a, tag + 7) << 24);
    }
    // If `first` ends at 1960 ms, a tag stamped 0 in `second` moves to 2000 ms, past the end
    // instead of on top of it.
    const std::uint32_t offset = last + 40;
    for (qsizetype tag = FileHeaderSize; tag + TagHeaderSize <= b.size();
         tag += TagHeaderSize + be24(b, tag + 1) + TagTrailerSize) {
        QByteArray piece = b.mid(tag, TagHeaderSize + be24(b, tag + 1) + TagTrailerSize);
        if ((byteAt(piece, 0) & 0x1f) == 18) {
            continue;
        }
        const std::uint32_t stamp = (be24(piece, 4) | byteAt(piece, 7) << 24) + offset;
        // Only the four stamp bytes change, so the tag's size and trailer remain valid.
        piece[4] = static_cast<char>((stamp >> 16) & 0xff);
        piece[5] = static_cast<char>((stamp >> 8) & 0xff);
        piece[6] = static_cast<char>(stamp & 0xff);
        piece[7] = static_cast<char>((stamp >> 24) & 0xff);
        joined += piece;
    }
    return writeAll(to, joined);
}

} // namespace fixtures
