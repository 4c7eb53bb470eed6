/*
 * Turns a typed profile name into a path inside the profile folder, or into a refusal message. The
 * checks run in order and the first that fails picks the message. A name that passes them all is
 * joined to the folder; whether such a file already exists is not asked here.
 */
#include "profiles/library_path.h"

#include "dest/output_path.h"

LibraryPathResult libraryPathForName(const QString& profileDir, const QString& name,
                                     const QStringList& reservedFileNames) {
    const QString fileName = name.trimmed();
    if (fileName.isEmpty()) {
        return {{}, QStringLiteral("The profile name is empty, please use another name.")};
    }
    for (const QChar c : fileName) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control) {
            return {{},
                    QStringLiteral("A profile name can't hold \"/\" or control characters, "
                                   "please use another name.")};
        }
    }
    // Neither name holds a "/", so both pass the loop above, yet they mean the folder itself and
    // its parent.
    if (fileName == QStringLiteral(".") || fileName == QStringLiteral("..")) {
        return {{},
                QStringLiteral("\".\" and \"..\" can't be profile names, please use another "
                               "name.")};
    }
    for (const QString& reserved : reservedFileNames) {
        if (QString::compare(fileName, reserved, Qt::CaseInsensitive) == 0) {
            return {{},
                    QStringLiteral("\"%1\" is the name of one of Movaro's own files, please "
                                   "use another name.")
                        .arg(fileName)};
        }
    }
    // The limit is measured on the result of fileSystemBytes, not on the count of QChars in the
    // name.
    if (fileSystemBytes(fileName) > MaxNameBytes) {
        return {{}, QStringLiteral("The profile name is too long, please use another name.")};
    }
    return {joinFolder(profileDir, fileName), {}};
}
