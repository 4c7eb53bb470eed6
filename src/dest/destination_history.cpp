/*
 * Folders enter the list through add, whether typed, read from the file or shown at start, so
 * cleaning, ordering and the duplicate test sit in one place. Start-up loads the file before it
 * adds the start destination, so a spelling from the file wins.
 */
#include "dest/destination_history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

bool sortsBefore(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

bool DestinationHistory::add(const QString& typed) {
    if (typed.isEmpty()) {
        return false;
    }
    // "out", "out/" and "out//" are one folder.
    const QString folder = QDir::cleanPath(typed);
    // The binary search works only while entries_ is ordered by sortsBefore; inserting at the
    // place it finds keeps that order.
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), folder, sortsBefore);
    if (at != entries_.end() && QString::compare(*at, folder, Qt::CaseInsensitive) == 0) {
        return false;
    }
    entries_.insert(at, folder);
    return true;
}

bool DestinationHistory::loadFrom(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    // A file that ends in a line feed yields an empty last piece, which add turns away.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        add(line);
    }
    return true;
}

bool DestinationHistory::saveTo(const QString& path, QString* error) const {
    QString text;
    for (const QString& entry : entries_) {
        text += entry;
        text += QStringLiteral("\r\n");
    }
    const QByteArray bytes = text.toUtf8();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed step
    // leaves the earlier history as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

DestinationHistory loadDestinationHistory(const QString& destinationIni,
                                          const QString& startDestination) {
    DestinationHistory history;
    if (!QFileInfo::exists(destinationIni)) {
        QFile file(destinationIni);
        // NewOnly makes the open fail if the file has appeared since the check, so its content is
        // not emptied.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
        }
    }
    if (QFileInfo::exists(destinationIni)) {
        history.loadFrom(destinationIni);
    }
    history.add(startDestination);
    return history;
}
