/*
 * Builds the command lines for the player and the transcoder, and interprets what comes back: the
 * player's pause line and the list of windows that may be its own. Each command is made in two
 * forms, an argument list and a single line of text, which have to be kept in step when a switch
 * changes. The functions keep no state between calls.
 */
#include "preview/preview_commands.h"

#include "launch_token.h"
#include "proc/tool_names.h"

#include <QFileInfo>

#include <cmath>

ToolCommand PlayerCommand(int startSecond, const QString& sourcePath, TrailingBlank trailing) {
    const QString token = QString::fromLatin1(LaunchToken);
    const QString second = QString::number(startSecond);
    ToolCommand command;
    command.program = ToolName::Player;
    // Each list element is one argument, so the path stands here without quotes, blanks and all;
    // only the text form below adds them.
    command.arguments = {token,
                         QStringLiteral("-ss"),
                         second,
                         QStringLiteral("-x"),
                         QStringLiteral("320"),
                         QStringLiteral("-y"),
                         QStringLiteral("240"),
                         sourcePath};
    command.text = ToolName::Player + QLatin1Char(' ') + token + QStringLiteral("  -ss  ") +
                   second + QStringLiteral(" -x 320 -y 240  ") + QLatin1Char('"') + sourcePath +
                   QLatin1Char('"');
    // Affects the text alone; the argument list is the same either way.
    if (trailing == TrailingBlank::Yes) {
        command.text += QLatin1Char(' ');
    }
    return command;
}

namespace {

// One picture of the source at `secondsText`, written as a bitmap to `target`.
QStringList pictureArguments(const QString& sourcePath, const QString& secondsText,
                             const QStringList& before, const QString& target) {
    // The target stays last, and `before` puts a caller's extra switches directly ahead of it.
    return QStringList{QString::fromLatin1(LaunchToken),
                       QStringLiteral("-i"),
                       sourcePath,
                       QStringLiteral("-f"),
                       QStringLiteral("image2"),
                       QStringLiteral("-t"),
                       QStringLiteral("0.0001"),
                       QStringLiteral("-ss"),
                       secondsText} +
           before + QStringList{target};
}

} // namespace

QString SnapshotPath(const QString& snapshotFolder, const QString& sourcePath, int second) {
    // Nothing is put between folder and name, so the folder must end in "/": "/shots/", "a.avi"
    // and 12 give "/shots/a.avi-12.bmp".
    return snapshotFolder + QFileInfo(sourcePath).fileName() + QLatin1Char('-') +
           QString::number(second) + QStringLiteral(".bmp");
}

ToolCommand SnapshotCommand(const QString& sourcePath, double seconds,
                            const QString& snapshotFolder) {
    const QString token = QString::fromLatin1(LaunchToken);
    // The file name takes the whole second, the switch the exact time: 12.5 gives "12.500" and a
    // name ending in "-12.bmp", while 12.0 gives plain "12". Two times within one second therefore
    // share a target.
    const int second = static_cast<int>(std::floor(seconds));
    const QString secondText =
        seconds == second ? QString::number(second) : QString::number(seconds, 'f', 3);
    const QString target = SnapshotPath(snapshotFolder, sourcePath, second);
    const QChar quote = QLatin1Char('"');
    ToolCommand command;
    command.program = ToolName::Transcoder;
    command.arguments = pictureArguments(sourcePath, secondText, {}, target);
    command.text = ToolName::Transcoder + QLatin1Char(' ') + token + QStringLiteral(" -i ") +
                   quote + sourcePath + quote + QLatin1Char(' ') +
                   QStringLiteral("  -f  image2  -t  0.0001 -ss  ") + secondText +
                   QStringLiteral("   ") + quote + target + quote;
    return command;
}

ToolCommand FrameCommand(const QString& sourcePath, double seconds, const QString& bitmapPath) {
    const QString secondsText = QString::number(seconds, 'f', 3);
    ToolCommand command;
    command.program = ToolName::Transcoder;
    // A scratch picture for the crop dialog: replaced freely, published without a sync.
    command.arguments = pictureArguments(
        sourcePath, secondsText, {QStringLiteral("-y"), QStringLiteral("-nosync")}, bitmapPath);
    command.text = command.arguments.join(QLatin1Char(' '));
    command.text.prepend(ToolName::Transcoder + QLatin1Char(' '));
    return command;
}

std::optional<double> PausedAtSeconds(const QString& line) {
    static const QString prefix = QStringLiteral("pause seconds=");
    if (!line.startsWith(prefix)) {
        return std::nullopt;
    }
    bool ok = false;
    // The rest of the line must be a number as a whole: "pause seconds=12.48" gives 12.48, while
    // "12.48 s" after the prefix gives nothing.
    const double seconds = line.mid(prefix.size()).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0) {
        return std::nullopt;
    }
    return seconds;
}

QString ShortVideoName(const QString& fileName) {
    constexpr int MaxShown = 22;
    if (fileName.size() <= MaxShown) {
        return fileName;
    }
    // Cuts from 23 characters on, always down to 4 + 3 + 8 = 15: "holiday-in-the-mountains.avi"
    // becomes "holi...ains.avi", which keeps a short extension readable.
    return fileName.left(4) + QStringLiteral("...") + fileName.right(8);
}

quint32 ChoosePlayerWindow(const QList<ForeignWindow>& windows, qint64 pid,
                           const QList<quint32>& before) {
    quint32 unnamed = 0;
    for (const ForeignWindow& window : windows) {
        // Without the pid > 0 test, an unknown pid of 0 would match any window that names no
        // process, even one from before the start.
        if (pid > 0 && window.pid == pid) {
            return window.id;
        }
        // Only remembered, not returned, since a later window may still carry the right pid. For
        // pid 500, windows 7 (pid 0) and 9 (pid 500) give 9; window 7 alone is chosen only if it
        // is not in `before`.
        if (window.pid == 0 && unnamed == 0 && !before.contains(window.id)) {
            unnamed = window.id;
        }
    }
    return unnamed;
}
