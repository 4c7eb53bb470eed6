#include "jobs/add_folder.h"

#include "profiles/ini_file.h"

#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("Add");
const QString Key = QStringLiteral("Folder");
// Far beyond any folder's path; a longer one is read cut and then not found.
constexpr int FolderBuffer = 8192;

} // namespace

QString addDialogFolder(const QString& settingsIni, const QString& home) {
    const QString kept = IniFile(settingsIni).readString(Section, Key, QString(), FolderBuffer);
    if (!kept.isEmpty() && QFileInfo(kept).isAbsolute() && QFileInfo(kept).isDir()) {
        return kept;
    }
    return home;
}

bool keepAddFolder(const QString& settingsIni, const QStringList& chosen) {
    if (chosen.isEmpty()) {
        return true;
    }
    const QString folder = QFileInfo(chosen.first()).absolutePath();
    return IniFile(settingsIni).writeString(Section, Key, folder);
}
