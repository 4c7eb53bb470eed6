/*
 * Walks the tags of an FLV file held in memory and makes changed copies of it. tags() follows the
 * sizes in the tag headers and records where each tag lies; the other public functions take that
 * list and work by its offsets. Four of them overwrite bytes in their own by-value copy without
 * changing its length, so offsets taken before the loop stay right while they write. withoutTags()
 * instead builds a new array from the pieces it keeps. Input in which tags() finds nothing comes
 * back unchanged.
 */
#include "damaged_flv.h"

#include <random>

namespace damaged_flv {

namespace {

constexpr int TagHeaderSize = 11;
constexpr int BackPointerSize = 4;

unsigned byteAt(const QByteArray& data, qsizetype at) {
    return static_cast<unsigned char>(data[at]);
}

bool isMedia(const Tag& tag) {
    return tag.type == 8 || tag.type == 9;
}

} // namespace

std::vector<Tag> tags(const QByteArray& flv) {
    std::vector<Tag> found;
    if (flv.size() < 9 || !flv.startsWith("FLV")) {
        return found;
    }
    const qsizetype headerSize = static_cast<qsizetype>(
        byteAt(flv, 5) << 24 | byteAt(flv, 6) << 16 | byteAt(flv, 7) << 8 | byteAt(flv, 8));
    // The type is masked to five bits, 0 to 31, so it can index this array without a check.
    int counts[32] = {};
    qsizetype at = headerSize + BackPointerSize;
    while (at + TagHeaderSize <= flv.size()) {
        Tag tag;
        tag.type = static_cast<int>(byteAt(flv, at) & 0x1f);
        tag.offset = at;
        tag.bodySize = static_cast<int>(byteAt(flv, at + 1) << 16 | byteAt(flv, at + 2) << 8 |
                                        byteAt(flv, at + 3));
        tag.milliseconds =
            static_cast<qint64>(byteAt(flv, at + 7) << 24 | byteAt(flv, at + 4) << 16 |
                                byteAt(flv, at + 5) << 8 | byteAt(flv, at + 6));
        // A body that reaches past the end stops the walk; a missing back-pointer after the last
        // complete tag does not.
        if (at + TagHeaderSize + tag.bodySize > flv.size()) {
            break;
        }
        tag.number = counts[tag.type]++;
        found.push_back(tag);
        at += TagHeaderSize + tag.bodySize + BackPointerSize;
    }
    return found;
}

QByteArray retimed(QByteArray flv, const std::function<qint64(const Tag&)>& change) {
    for (const Tag& tag : tags(flv)) {
        if (!isMedia(tag)) {
            continue;
        }
        // The time wraps to 32 bits. 16200000 is 0xF73140, stored as F7 31 40 and then 00.
        const auto ms = static_cast<quint32>(change(tag));
        flv[tag.offset + 4] = static_cast<char>(ms >> 16 & 0xff);
        flv[tag.offset + 5] = static_cast<char>(ms >> 8 & 0xff);
        flv[tag.offset + 6] = static_cast<char>(ms & 0xff);
        flv[tag.offset + 7] = static_cast<char>(ms >> 24 & 0xff); // the extension byte
    }
    return flv;
}

QByteArray videoCodecFrom(QByteArray flv, int from, int codecId) {
    for (const Tag& tag : tags(flv)) {
        if (tag.type == 9 && tag.number >= from && tag.bodySize > 0) {
            const qsizetype at = tag.offset + TagHeaderSize;
            // Only the low four bits change: 0x22 with codec 7 becomes 0x27.
            flv[at] = static_cast<char>((byteAt(flv, at) & 0xf0) | (codecId & 0x0f));
        }
    }
    return flv;
}

QByteArray flippedBytes(QByteArray flv, unsigned seed, int count) {
    std::vector<Tag> media;
    for (const Tag& tag : tags(flv)) {
        // The first byte of a body names the codec; damage goes into the coded data after it.
        if (isMedia(tag) && tag.bodySize > 2) {
            media.push_back(tag);
        }
    }
    if (media.empty()) {
        return flv;
    }
    // The standard fixes this generator's sequence, so a seed repeats the same damage.
    std::mt19937 random(seed);
    for (int i = 0; i < count; ++i) {
        const Tag& tag = media[random() % media.size()];
        // For a body of 10 bytes the draw is 0 to 8, so the byte hit is 1 to 9.
        const qsizetype at =
            tag.offset + TagHeaderSize + 1 +
            static_cast<qsizetype>(random() % static_cast<unsigned>(tag.bodySize - 1));
        flv[at] = static_cast<char>(byteAt(flv, at) ^ (1u << (random() % 8)));
    }
    return flv;
}

QByteArray withoutTags(const QByteArray& flv, const std::function<bool(const Tag&)>& drop) {
    const std::vector<Tag> all = tags(flv);
    if (all.empty()) {
        return flv;
    }
    QByteArray kept = flv.left(all.front().offset);
    for (const Tag& tag : all) {
        if (!drop(tag)) {
            // mid() stops at the end of the data, so a last tag without its back-pointer is still
            // copied.
            kept += flv.mid(tag.offset, TagHeaderSize + tag.bodySize + BackPointerSize);
        }
    }
    return kept;
}

QByteArray backPointersOff(QByteArray flv, int extra) {
    for (const Tag& tag : tags(flv)) {
        const qsizetype at = tag.offset + TagHeaderSize + tag.bodySize;
        if (at + BackPointerSize > flv.size()) {
            break;
        }
        // Stored high byte first: a body of 100 with `extra` 1 gives 112, written 00 00 00 70.
        const auto size = static_cast<quint32>(TagHeaderSize + tag.bodySize + extra);
        for (int i = 0; i < BackPointerSize; ++i) {
            flv[at + i] = static_cast<char>(size >> (8 * (BackPointerSize - 1 - i)) & 0xff);
        }
    }
    return flv;
}

} // namespace damaged_flv
