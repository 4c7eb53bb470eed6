#include "profiles/save_as_name.h"

#include "profiles/library_path.h"
#include "profiles/profile_keys.h"
#include "profiles/profile_store.h"
#include "records/start_record.h"

#include <QDir>
#include <QFileInfo>

namespace {

SaveAsName refused(SaveAsName::Outcome outcome, const QString& message) {
    SaveAsName result;
    result.outcome = outcome;
    result.refusal = message;
    return result;
}

bool sameFileName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// The library file an existing user profile names, when it is a file of ProfileDir that
// Save As may write; empty otherwise.
QString ownLibraryFile(const SaveAsContext& context, const QString& section) {
    const QString stored = ProfileStore::readValue(
        context.userProfileIni, section, ProfileKey::Filename, {}, ProfileLongValueBuffer);
    if (stored.isEmpty()) {
        return {};
    }
    const QFileInfo file(stored);
    if (QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(context.profileDir)) {
        return {};
    }
    for (const QString& reserved : context.reservedFileNames) {
        if (sameFileName(file.fileName(), reserved)) {
            return {};
        }
    }
    return QDir::cleanPath(stored);
}

} // namespace

SaveAsName checkSaveAsName(const QString& typedName, const SaveAsContext& context) {
    const QString name = typedName.trimmed();
    if (name.isEmpty()) {
        return {};
    }
    const QString suffix = ProfileStore::suffixOf(context.baseName);
    const QString fullName = suffix.isEmpty() ? name : name + QLatin1Char(' ') + suffix;

    const int position = ProfileStore::positionOf(context.profileList, fullName);
    if (position >= 0 && position < BuiltInProfile::Count) {
        return refused(SaveAsName::Outcome::BuiltIn, BuiltInProfileRefusal);
    }
    // "(*." would end the name where the suffix is looked for, and "]" would end the section
    // line: the profile could never be found again.
    if (name.contains(QStringLiteral("(*.")) || name.contains(QLatin1Char(']'))) {
        return refused(SaveAsName::Outcome::Refused,
                       QStringLiteral("A profile name can't hold \"(*.\" or \"]\", please use "
                                      "another name."));
    }
    // A job keeps only this much of its profile's name, and a cut name is found nowhere.
    if (fullName.size() > decltype(TStartRecord::ProfileName)::capacity) {
        return refused(SaveAsName::Outcome::Refused,
                       QStringLiteral("The profile name is too long, please use another name."));
    }
    const LibraryPathResult library =
        libraryPathForName(context.profileDir, name, context.reservedFileNames);
    if (!library.accepted()) {
        return refused(SaveAsName::Outcome::Refused, library.refusal);
    }

    SaveAsName result;
    result.outcome = SaveAsName::Outcome::Accepted;
    if (position >= 0) {
        result.existingPosition = position;
        result.section = context.profileList.at(position);
        const QString own = ownLibraryFile(context, result.section);
        result.libraryPath = own.isEmpty() ? library.path : own;
        result.replaces = true;
        return result;
    }
    result.section = fullName;
    result.libraryPath = library.path;
    const QFileInfo file(library.path);
    result.replaces = file.exists() || file.isSymLink();
    return result;
}
