// The INI reader: profile files, library files and the destination history are edited by
// users and other programs. Besides surviving any bytes, a document read and written back
// keeps every byte, and one value set changes that value only.

#include "dest/destination_history.h"
#include "fuzz_support.h"
#include "profiles/ini_document.h"
#include "profiles/ini_file.h"
#include "profiles/library_file.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace {

// At most this many names of each kind are compared before and after a write, so that an
// input of many lines stays fast.
constexpr int NamesCompared = 6;

// The lines as IniDocument splits them: without their CRLF or LF end (or the CR that ends
// a file cut in a CRLF).
QList<QByteArray> linesOf(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype from = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (from < bytes.size()) {
        const qsizetype lineFeed = bytes.indexOf('\n', from);
        if (lineFeed < 0) {
            lines.append(bytes.mid(from, bytes.endsWith('\r') ? bytes.size() - 1 - from : -1));
            break;
        }
        const qsizetype end =
            lineFeed > from && bytes.at(lineFeed - 1) == '\r' ? lineFeed - 1 : lineFeed;
        lines.append(bytes.mid(from, end - from));
        from = lineFeed + 1;
    }
    return lines;
}

// Key names as they stand in the file, so that the write hits existing keys as often as new.
QStringList keyNames(const QList<QByteArray>& lines) {
    QStringList keys;
    for (const QByteArray& line : lines) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && keys.size() < NamesCompared) {
            keys.append(QString::fromUtf8(line.left(equals)));
        }
    }
    keys.append(QStringLiteral("NewKey"));
    return keys;
}

using Values = QList<std::optional<QString>>;

Values valuesOf(const IniDocument& document, const QStringList& sections, const QStringList& keys) {
    Values values;
    for (const QString& section : sections) {
        for (const QString& key : keys) {
            values.append(document.value(section, key));
        }
    }
    return values;
}

bool sameName(const QString& a, const QString& b) {
    return QString::compare(a.trimmed(), b.trimmed(), Qt::CaseInsensitive) == 0;
}

void checkDocument(const QByteArray& bytes) {
    IniDocument document = IniDocument::fromBytes(bytes);
    FUZZ_CHECK(document.toBytes() == bytes);

    const QList<QByteArray> before = linesOf(bytes);
    QStringList sections = document.sectionNames().mid(0, NamesCompared);
    sections.append(QStringLiteral("NewSection"));
    const QStringList keys = keyNames(before);

    // The section, key and value written are picked from the input itself.
    const std::size_t pick = qHash(bytes);
    const auto choose = [pick](std::size_t salt, qsizetype count) {
        return static_cast<qsizetype>((pick / salt) % static_cast<std::size_t>(count));
    };
    const QString& section = sections.at(choose(1, sections.size()));
    const QString& key = keys.at(choose(7, keys.size()));
    const QString value =
        before.isEmpty() ? QString() : QString::fromUtf8(before.at(choose(11, before.size())));

    const Values old = valuesOf(document, sections, keys);
    if (!document.setValue(section, key, value)) {
        FUZZ_CHECK(!IniDocument::canStore(section, key, value));
        FUZZ_CHECK(document.toBytes() == bytes);
        return;
    }
    // The value reads back as written.
    FUZZ_CHECK(document.value(section, key) == value);

    // Every other value reads as before.
    const Values now = valuesOf(document, sections, keys);
    qsizetype at = 0;
    for (const QString& s : sections) {
        for (const QString& k : keys) {
            if (!(sameName(s, section) && sameName(k, key))) {
                FUZZ_CHECK(now.at(at) == old.at(at));
            }
            ++at;
        }
    }

    // The lines before and after the one written (or the ones added) keep their bytes.
    const QList<QByteArray> after = linesOf(document.toBytes());
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before.at(head) == after.at(head)) {
        ++head;
    }
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail)) {
        ++tail;
    }
    // One line replaced, or one key line added, or a blank line, a header and a key line.
    FUZZ_CHECK(before.size() - head - tail <= 1);
    FUZZ_CHECK(after.size() - head - tail <= 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkDocument(bytes);

    const MemoryFile file(data, size);
    const QString path = QString::fromStdString(file.path());

    // Profile values are read through a buffer of the size the store gives them.
    const QString read = IniFile(path).readString(QStringLiteral("Profile"),
                                                  QStringLiteral("VideoSize"), QString(), 10);
    FUZZ_CHECK(read.size() <= 9);

    if (const auto lists = readLibraryFile(path)) {
        for (const ListState& list : *lists) {
            FUZZ_CHECK(list.selected >= -1 && list.selected < list.items.size());
        }
    }

    // The history is sorted without regard to case and holds each folder once.
    DestinationHistory history;
    FUZZ_CHECK(history.loadFrom(path));
    const QStringList& entries = history.entries();
    for (qsizetype i = 1; i < entries.size(); ++i) {
        FUZZ_CHECK(QString::compare(entries.at(i - 1), entries.at(i), Qt::CaseInsensitive) < 0);
    }
    for (const QString& entry : entries) {
        FUZZ_CHECK(!entry.isEmpty() && !entry.contains(QLatin1Char('\n')));
    }
    return 0;
}
