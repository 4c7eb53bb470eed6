#include "platform/desktop_url_opener.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <memory>

namespace {

// The opener's last line that says something, or a plain account of how it ended.
QString reasonOf(QTemporaryFile& errors, int exitCode) {
    errors.seek(0);
    const QStringList lines =
        QString::fromLocal8Bit(errors.read(64 * 1024)).split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->trimmed().isEmpty()) {
            return line->trimmed();
        }
    }
    return QStringLiteral("The desktop's opener ended with status %1.").arg(exitCode);
}

} // namespace

DesktopUrlOpener::DesktopUrlOpener(Failed failed)
    : failed_(std::move(failed)) {}

// Openers still running then have started their program; ending them leaves it running.
DesktopUrlOpener::~DesktopUrlOpener() = default;

bool DesktopUrlOpener::openUrl(const QUrl& url) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        return QDesktopServices::openUrl(url); // a desktop without the opener: Qt's own ways
    }
    // What the opener says goes to a file, not a pipe: a program it starts in the foreground
    // inherits it and must not be hurt by a pipe that closes when this process ends.
    auto errors =
        std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/movaro-open-XXXXXX"));
    if (!errors->open()) {
        return QDesktopServices::openUrl(url);
    }
    auto* opener = new QProcess(&openers_);
    opener->setProgram(program);
    // The URL is one argument: no character in a path can become an option.
    opener->setArguments(
        {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(errors->fileName());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(opener, &QProcess::finished, opener,
                     [this, opener, errors, clock, url](int exitCode, QProcess::ExitStatus status) {
                         const bool failed = exitCode != 0 || status != QProcess::NormalExit;
                         if (failed && clock->elapsed() < ReportWithinMs && failed_) {
                             failed_(url, reasonOf(*errors, exitCode));
                         }
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [this, opener, url](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             if (failed_) {
                                 failed_(url, opener->errorString());
                             }
                             opener->deleteLater();
                         }
                     });
    opener->start();
    return true;
}
