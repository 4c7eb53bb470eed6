#pragma once

#include "profiles/job_settings.h"

#include <QString>
#include <QStringList>

// The built-in profiles, in list order: the twelve iPod ones, then those for today's devices.
// They are part of the application; ConfigIni holds one section for each, under exactly these
// names.
namespace BuiltInProfile {
inline constexpr int Count = 15;
// The iPod profiles come first and are this many.
inline constexpr int IpodCount = 12;
const QStringList& names();
} // namespace BuiltInProfile

// The Normal bit rates a reader uses when a profile does not give one.
inline const QString DefaultVideoBitRate = QStringLiteral("1200 kbps");
inline const QString DefaultAudioBitRate = QStringLiteral("128 kbps");

// The values of the "Cover" setting.
inline const QString CoverOn = QStringLiteral("Yes");
inline const QString CoverOff = QStringLiteral("No");

// The bit rates a new user profile copies from the profile it is based on.
struct BaseBitRates final {
    QString VBRH, VBRN, VBRL, ABRH, ABRN, ABRL;
};

// Everything Save As hands over to write a user profile.
struct UserProfile final {
    QString name;        // section name: typed name, a blank and the base profile's suffix
    QString baseFile;    // profile file of the base profile
    QString baseSection; // the base profile's name
    // Texts of the dialog's eight lists.
    QString videoSize, frameRate, videoCodec, videoBitRate;
    QString audioCodec, audioBitRate, channels, sampleRate;
    QString libraryFile; // full path, stored under "filename"
    bool cover = true;   // stored under "Cover"
    // The items of the dialog's two bit-rate lists: the quality levels are taken from them.
    QStringList videoBitRates, audioBitRates;
};

// The profile files and the rules that lead from a profile list position or a profile name
// to a file and a value. Nothing is cached: every reader opens its file again.
class ProfileStore final {
public:
    ProfileStore(QString exeDir, QString configIni, QString userProfileIni);

    const QString& exeDir() const { return exeDir_; }
    const QString& configIni() const { return configIni_; }
    const QString& userProfileIni() const { return userProfileIni_; }

    // The built-in names followed by the section names of UserProfileIni in file order (only
    // the built-in ones when that file is missing).
    QStringList loadProfileList() const;

    // Built-in positions (and no position, -1) read ConfigIni, positions above UserProfileIni.
    QString profileFile(int position) const;
    // The file of the first list entry equal to the name, ignoring letter case.
    QString profileFileOfName(const QStringList& profileList, const QString& name) const;
    // First entry equal to the name ignoring letter case, or -1.
    static int positionOf(const QStringList& profileList, const QString& name);

    // ".mp4" from "iPod MPEG-4 320x240 (*.mp4)": from the dot of the first "(*." up to the last
    // character, which is left out. Empty for a name without "(*.".
    static QString extensionOf(const QString& profileName);
    // " (*.mp4)" less its blank: from the first "(*." to the end; empty without "(*.".
    static QString suffixOf(const QString& profileName);

    // One value, or the default; cut to bufferSize - 1 characters.
    static QString readValue(const QString& file, const QString& section, const QString& key,
                             const QString& defaultValue, int bufferSize);

    // The settings a new job or a chosen profile takes. Quality 0 reads the High keys, 1 the
    // Normal keys, any other value the Low keys.
    static JobSettings readJobSettings(const QString& file, const QString& section,
                                       int videoQuality, int audioQuality);
    // The bit rate of one quality level ("1200 kbps" / "128 kbps" when missing).
    // Whether the profile lets streams that already fit be copied (key Copy, default allowed).
    static bool readCopyAllowed(const QString& file, const QString& section);
    static QString readVideoBitRate(const QString& file, const QString& section, int quality);
    static QString readAudioBitRate(const QString& file, const QString& section, int quality);
    // The level a job's bit rate stands for against the profile's Normal bit rate. Throws
    // ConversionError for a text that is not a whole number, a blank and "kbps".
    static int videoQualityOf(const QString& file, const QString& section, const QString& bitRate);
    static int audioQualityOf(const QString& file, const QString& section, const QString& bitRate);

    // The "Cover" setting: true unless it reads "No" (letter case ignored); true when missing.
    static bool readCover(const QString& file, const QString& section);

    // "ResolutionMuti", "F" when missing.
    static QString readResolutionMulti(const QString& file, const QString& section, int bufferSize);
    // The six quality-level bit rates, each empty when missing.
    static BaseBitRates readBaseBitRates(const QString& file, const QString& section);

    // The library file of the profile at a position: ExeDir followed directly by its
    // "filename" value for a built-in position, the value itself for a user profile. Empty
    // when the profile gives no file name.
    QString libraryFilePath(int position, const QString& section, int bufferSize) const;

    // Writes the keys of a user profile into UserProfileIni in their fixed order, in
    // one replacement of the file: either all of them are written or none. The reason of a
    // failure goes to error.
    bool writeUserProfile(const UserProfile& profile, QString* error = nullptr) const;

private:
    QString exeDir_;
    QString configIni_;
    QString userProfileIni_;
};
