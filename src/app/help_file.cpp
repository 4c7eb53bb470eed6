#include "app/help_file.h"

#include "platform/prompter.h"
#include "platform/url_opener.h"

#include <QDir>
#include <QUrl>

QString findHelpFile(const QString& exeDir) {
    const QStringList found = QDir(exeDir).entryList(
        {QStringLiteral("*.html")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return found.isEmpty() ? QString() : found.first();
}

void openHelpFile(const QString& exeDir, Prompter& prompter, UrlOpener& opener) {
    const QString name = findHelpFile(exeDir);
    if (name.isEmpty()) {
        prompter.message(QStringLiteral(" Help file is constructing !"), QString());
        return;
    }
    // A URL made from the path itself: a '#' or '?' in a folder name stays part of the path.
    const QString path = QDir(exeDir).filePath(name);
    if (!opener.openUrl(QUrl::fromLocalFile(path))) {
        // The name alone would not tell the user that no browser took the page.
        prompter.message(QStringLiteral("%1\r\n\r\nNo web browser could open the help page %2.")
                             .arg(name, path));
    }
}
