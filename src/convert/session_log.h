#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// The whole log of one session in a file, while the log window keeps only the newest lines.
// Each start begins a new file; the previous session's file is kept as one old copy.
class SessionLog final {
public:
    // Moves an earlier session's file at `path` to previousPath(path), replacing the copy
    // there, and starts the new file with a line that tells when the session began. A file
    // that cannot be written leaves the log off: the session goes on without it.
    explicit SessionLog(QString path);

    bool isOpen() const { return file_.isOpen(); }

    // Adds the lines at the end of the file, each with a line feed, and hands them to the
    // system at once, so a session that ends abruptly keeps what it logged.
    void appendLines(const QStringList& lines);

    static QString previousPath(const QString& path);

private:
    QFile file_;
};
