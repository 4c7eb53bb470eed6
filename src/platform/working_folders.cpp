/*
 * Finds and creates the folders the application keeps its data in, and derives its file paths from
 * them. The shorter buildFolderChain() works out the drive from the home folder and calls the
 * longer one, which walks down from the home's parent and creates one level at a time.
 * makeWorkingFolders() then turns that result into paths without touching the disk.
 */
#include "platform/working_folders.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

// Accepts a folder that exists or that can be created (one level: its parent must exist).
bool ensureFolder(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        return true;
    }
    // Something other than a folder, such as a plain file, already has the name, so mkdir could
    // not succeed.
    if (info.exists()) {
        return false;
    }
    return QDir().mkdir(path);
}

// "/home/ann" gives "/home"; "/ann", whose only slash is at 0, gives "/", and so does a name
// without a slash.
QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The top-level folder a path lies in ("/home" for "/home/ann"), the counterpart of a drive.
QString topLevelOf(const QString& path) {
    // The search starts at 1 to pass the leading slash; "/root" has no second one and is returned
    // whole.
    const qsizetype slash = path.indexOf(QLatin1Char('/'), 1);
    return slash < 0 ? path : path.left(slash);
}

// The root already ends in a slash, so "/" and "ann" give "/ann" and not "//ann".
QString joined(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

namespace {

// An empty or relative home is resolved against the current directory, since the functions that
// split it count on a leading slash.
QString absoluteHome(const QString& homeFolder) {
    const QString home = QDir::cleanPath(homeFolder);
    if (home.isEmpty() || !home.startsWith(QLatin1Char('/'))) {
        return QDir::cleanPath(QDir::current().absoluteFilePath(home));
    }
    return home;
}

} // namespace

FolderChainResult buildFolderChain(const QString& homeFolder,
                                   const std::function<void(const QString&)>& showMessage) {
    const QString home = absoluteHome(homeFolder);
    return buildFolderChain(home, topLevelOf(home), showMessage);
}

FolderChainResult buildFolderChain(const QString& homeFolder, const QString& drive,
                                   const std::function<void(const QString&)>& showMessage) {
    FolderChainResult result;
    const QString home = absoluteHome(homeFolder);
    QString userName = home.mid(home.lastIndexOf(QLatin1Char('/')) + 1);
    // Nothing follows the last slash when the home is "/", so a fixed name takes the place of the
    // user's.
    if (userName.isEmpty()) {
        userName = QStringLiteral("TOVU_USER");
    }

    QString profileRoot = parentOf(home);
    if (!QFileInfo(profileRoot).isDir()) {
        // If the home is "/data/users/ann" and "/data/users" is missing, the drive is "/data" and
        // the chain starts at "/data/TOVU", reaching "/data/TOVU/ann/Documents" and on.
        const QString fallbackRoot = joined(drive, QStringLiteral("TOVU"));
        // A fallback made by an earlier start is taken as it is.
        if (!QFileInfo(drive).isDir() || !ensureFolder(fallbackRoot)) {
            showMessage(UserPathInvalidMessage);
            result.usable = false;
            return result;
        }
        profileRoot = fallbackRoot;
    }

    QString path = profileRoot;
    // The path moves down only when the folder is there. After a failure the message is shown and
    // the next folder is tried one level higher: if "Documents" fails, "TOVU" goes straight into
    // the user's folder. Such a failure does not touch result.usable.
    const auto step = [&path, &showMessage](const QString& name, const QString& failure) {
        const QString next = joined(path, name);
        if (ensureFolder(next)) {
            path = next;
        } else {
            showMessage(failure);
        }
    };
    step(userName, QStringLiteral("Can't create directory  \\") + userName + QStringLiteral(" !"));
    step(QStringLiteral("Documents"), QStringLiteral("Can't create directory \\My Documents !"));
    step(QStringLiteral("TOVU"), QStringLiteral("Can't create directory \\TOVU !"));
    step(QStringLiteral("Movaro"), QStringLiteral("Can't create directory \\PROG-NAME !"));
    // Taken before the last step, so if "profile" cannot be made, both results name the same
    // folder.
    result.userDataDir = path;
    step(QStringLiteral("profile"), QStringLiteral("Can't create directory \\profile !"));
    result.profileDir = path;
    return result;
}

WorkingFolders makeWorkingFolders(const QString& exeDir, const QString& home,
                                  const FolderChainResult& chain) {
    WorkingFolders folders;
    folders.ExeDir = exeDir;
    folders.UserDataDir = chain.userDataDir;
    folders.ProfileDir = chain.profileDir;
    folders.ConfigIni = exeDir + QStringLiteral("/Config/config.ini");
    folders.UserProfileIni = joined(chain.profileDir, QStringLiteral("userprofile.ini"));
    folders.DestinationIni = joined(chain.profileDir, QStringLiteral("destination.ini"));
    // Built from the home folder and not from the chain, so a fallback root does not change it.
    folders.DefaultDestination = joined(QDir::cleanPath(home), QStringLiteral("TOVU"));
    return folders;
}

QString userHomeFolder() {
    // HOME wins over the password database, and the root folder is the last resort.
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty()) {
        return QFile::decodeName(home);
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return QFile::decodeName(entry->pw_dir);
    }
    return QDir::rootPath();
}

QString executableFolder() {
    // This link leads to the running binary, so the result does not depend on the working
    // directory or on how the program was started.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(exe).absolutePath();
}

// The path the chain reaches when the home's parent exists and every step succeeds; keep it in
// line with the step names in buildFolderChain().
QString usualUserDataDir(const QString& home) {
    return QDir::cleanPath(home) + QStringLiteral("/Documents/TOVU/Movaro");
}

QString aliasFolderOf(const QString& userDataDir) {
    return userDataDir + QStringLiteral("/names");
}
