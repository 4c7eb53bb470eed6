/*
 * Holds one QFile for the life of the object: the constructor sets the earlier file aside, opens a
 * fresh one and sends its first line through the same append path that later lines take.
 */
#include "convert/session_log.h"

#include <QDateTime>

SessionLog::SessionLog(QString path)
    : file_(std::move(path)) {
    const QString name = file_.fileName();
    if (QFile::exists(name)) {
        const QString previous = previousPath(name);
        // QFile::rename does not replace an existing target, so the older copy has to go first.
        QFile::remove(previous);
        QFile::rename(name, previous);
    }
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    appendLines({QStringLiteral("Movaro session started ") +
                 QDateTime::currentDateTime().toString(Qt::ISODate)});
}

void SessionLog::appendLines(const QStringList& lines) {
    if (!file_.isOpen() || lines.isEmpty()) {
        return;
    }
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    file_.write(bytes);
    file_.flush();
}

QString SessionLog::previousPath(const QString& path) {
    return path + QStringLiteral(".1");
}
