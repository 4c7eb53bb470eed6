#pragma once

#include <QString>

#include <functional>

// The folders and files every part of the application works with, fixed at start-up.
struct WorkingFolders {
    QString ExeDir;
    QString UserDataDir;
    QString ProfileDir;
    QString ConfigIni;
    QString UserProfileIni;
    QString DestinationIni;
    QString DefaultDestination;
};

struct FolderChainResult {
    QString userDataDir;
    QString profileDir;
    bool usable = true; // false: the user's folder cannot be used at all; the program ends
};

// Builds the user's data folders below the home folder (which stands for the profile root
// and the user name): Documents, TOVU, Movaro, profile, one level at a time. A folder that
// cannot be created is reported through `showMessage` and the chain goes on from the
// folder before it.
FolderChainResult buildFolderChain(const QString& home,
                                   const std::function<void(const QString&)>& showMessage);

// The same with the top-level folder named, which stands for the drive of the fallback: when
// the home folder's parent is missing, the chain starts from `drive` + "/TOVU" instead, made
// on the first start and used again on every later one.
FolderChainResult buildFolderChain(const QString& home, const QString& drive,
                                   const std::function<void(const QString&)>& showMessage);

// Everything at once: the folder chain plus the file paths that follow from it.
WorkingFolders makeWorkingFolders(const QString& exeDir, const QString& home,
                                  const FolderChainResult& chain);

// UserDataDir as the folder chain makes it when every folder can be made.
QString usualUserDataDir(const QString& home);

// Where links to files whose names are not UTF-8 are made.
QString aliasFolderOf(const QString& userDataDir);

// The user's home folder: HOME when set, else the password database's entry.
QString userHomeFolder();

// The folder of the running executable, symbolic links resolved, without a trailing "/".
QString executableFolder();

// The message shown when the user's folder cannot be used, before the program ends.
inline const QString UserPathInvalidMessage =
    QStringLiteral("User path is not valid!\r\n\r\nProgram terminate!");
