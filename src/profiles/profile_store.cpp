/*
 * Finds out which file holds a profile and reads or writes its section there. The position in the
 * profile list decides: the built-in entries come first and belong to ConfigIni, later ones to
 * UserProfileIni. The static readers trust the caller to pass a file and section that belong
 * together, usually from profileFile and the list, and all fetch their values through readValue.
 * writeUserProfile uses the same readers to take over what the base profile gives, then replaces
 * the user file in a single save.
 */
#include "profiles/profile_store.h"

#include "profiles/bit_rate.h"
#include "profiles/ini_file.h"
#include "profiles/profile_keys.h"
#include "profiles/quality_rates.h"

#include <QFileInfo>

#include <utility>

namespace {

// extensionOf counts on the dot being the third character of this text.
const QString SuffixStart = QStringLiteral("(*.");

// Returns false so that a caller can set the reason and leave in one statement; a null error means
// the caller does not want the reason.
bool failWith(QString* error, const QString& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

// Any level other than High and Normal gets the Low key, including -1 from a box with no choice.
// The returned references point to namespace constants and stay valid.
const QString& videoKeyOf(int quality) {
    return quality == Quality::High     ? ProfileKey::VBRH
           : quality == Quality::Normal ? ProfileKey::VBRN
                                        : ProfileKey::VBRL;
}

const QString& audioKeyOf(int quality) {
    return quality == Quality::High     ? ProfileKey::ABRH
           : quality == Quality::Normal ? ProfileKey::ABRN
                                        : ProfileKey::ABRL;
}

} // namespace

const QStringList& BuiltInProfile::names() {
    // The number of names must equal BuiltInProfile::Count, because profileFile goes by position
    // alone: with one name more, position 15 would be a built-in profile looked up in
    // UserProfileIni. Each name is also the section name in ConfigIni, so a changed spelling loses
    // its values.
    static const QStringList list{
        QStringLiteral("iPod MPEG-4 320x240 (*.mp4)"),
        QStringLiteral("iPod MPEG-4 Mini 320x240 (*.mp4)"),
        QStringLiteral("iPod MPEG-4 640x480 (*.mp4)"),
        QStringLiteral("iPod nano MPEG-4 320x240 (*.mp4)"),
        QStringLiteral("iPod nano MPEG-4 Mini 320x240 (*.mp4)"),
        QStringLiteral("iPod nano MPEG-4 640x480 (*.mp4)"),
        QStringLiteral("iPod touch MPEG-4 (*.mp4)"),
        QStringLiteral("iPod touch MPEG-4 480P (*.mp4)"),
        QStringLiteral("iPod touch MPEG-4 Wide Screen (*.mp4)"),
        QStringLiteral("iPod touch MPEG-4 320x240 (*.mp4)"),
        QStringLiteral("iPod Video2 For TV (*.mp4)"),
        QStringLiteral("Custom iPod Video (*.mp4)"),
        QStringLiteral("Any device MP4 - keep quality (*.mp4)"),
        QStringLiteral("Any device MP4 720p (*.mp4)"),
        QStringLiteral("Smaller files HEVC (*.mp4)"),
    };
    return list;
}

ProfileStore::ProfileStore(QString exeDir, QString configIni, QString userProfileIni)
    : exeDir_(std::move(exeDir))
    , configIni_(std::move(configIni))
    , userProfileIni_(std::move(userProfileIni)) {}

QStringList ProfileStore::loadProfileList() const {
    // The order matters: with 15 built-in names in front, the first user section gets position 15,
    // where profileFile switches files.
    return BuiltInProfile::names() + IniFile(userProfileIni_).sectionNames();
}

QString ProfileStore::profileFile(int position) const {
    // Position 14 gives ConfigIni, 15 gives UserProfileIni, and -1 falls to ConfigIni.
    return position >= BuiltInProfile::Count ? userProfileIni_ : configIni_;
}

QString ProfileStore::profileFileOfName(const QStringList& profileList, const QString& name) const {
    // A name missing from the list becomes -1 and so leads to ConfigIni.
    return profileFile(positionOf(profileList, name));
}

int ProfileStore::positionOf(const QStringList& profileList, const QString& name) {
    for (int i = 0; i < profileList.size(); ++i) {
        // The first match wins, so in the order of loadProfileList a user profile named like a
        // built-in one, even in other letter case, resolves to the built-in position.
        if (QString::compare(profileList.at(i), name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

QString ProfileStore::extensionOf(const QString& profileName) {
    const qsizetype start = profileName.indexOf(SuffixStart);
    if (start < 0) {
        return {};
    }
    // For "X (*.mp4)", 9 characters long, start is 2 and from is 4, so 9 - 1 - 4 = 4 characters
    // are taken: ".mp4". A name that ends right after "(*." gives length 0 and an empty text.
    const qsizetype from = start + 2; // the dot
    return profileName.mid(from, qMax<qsizetype>(0, profileName.size() - 1 - from));
}

QString ProfileStore::suffixOf(const QString& profileName) {
    const qsizetype start = profileName.indexOf(SuffixStart);
    return start < 0 ? QString() : profileName.mid(start);
}

QString ProfileStore::readValue(const QString& file, const QString& section, const QString& key,
                                const QString& defaultValue, int bufferSize) {
    return IniFile(file).readString(section, key, defaultValue, bufferSize);
}

JobSettings ProfileStore::readJobSettings(const QString& file, const QString& section,
                                          int videoQuality, int audioQuality) {
    const auto read = [&](const QString& key, const QString& defaultValue) {
        return readValue(file, section, key, defaultValue, ProfileValueBuffer);
    };
    // VideoSize, VideoCodec and AudioCodec have no default and stay empty when their key is
    // missing. The bit rates come from the key of the asked quality level; the plain VBR and ABR
    // keys that writeUserProfile stores are not read here.
    JobSettings settings;
    settings.VideoSize = read(ProfileKey::VideoSize, {});
    settings.VFR = read(ProfileKey::VFR, QStringLiteral("Auto"));
    settings.VideoCodec = read(ProfileKey::VideoCodec, {});
    settings.VBR = read(videoKeyOf(videoQuality), DefaultVideoBitRate);
    settings.ASR = read(ProfileKey::ASR, QStringLiteral("44100 Hz"));
    settings.AC = read(ProfileKey::AC, QStringLiteral("2 Channels Stereo"));
    settings.AudioCodec = read(ProfileKey::AudioCodec, {});
    settings.ABR = read(audioKeyOf(audioQuality), DefaultAudioBitRate);
    settings.Cover = readCover(file, section);
    return settings;
}

bool ProfileStore::readCopyAllowed(const QString& file, const QString& section) {
    // Only "F" forbids copying, in either letter case and with blanks around it; an empty value
    // allows it.
    return readValue(file, section, ProfileKey::Copy, QStringLiteral("T"), ProfileValueBuffer)
               .trimmed()
               .compare(QStringLiteral("F"), Qt::CaseInsensitive) != 0;
}

QString ProfileStore::readVideoBitRate(const QString& file, const QString& section, int quality) {
    return readValue(file, section, videoKeyOf(quality), DefaultVideoBitRate, ProfileValueBuffer);
}

QString ProfileStore::readAudioBitRate(const QString& file, const QString& section, int quality) {
    return readValue(file, section, audioKeyOf(quality), DefaultAudioBitRate, ProfileValueBuffer);
}

int ProfileStore::videoQualityOf(const QString& file, const QString& section,
                                 const QString& bitRate) {
    // The comparison is with the Normal rate alone; the profile's own High and Low keys play no
    // part.
    return qualityLevelOf(bitRate, readVideoBitRate(file, section, Quality::Normal));
}

int ProfileStore::audioQualityOf(const QString& file, const QString& section,
                                 const QString& bitRate) {
    return qualityLevelOf(bitRate, readAudioBitRate(file, section, Quality::Normal));
}

QString ProfileStore::readResolutionMulti(const QString& file, const QString& section,
                                          int bufferSize) {
    return readValue(file, section, ProfileKey::ResolutionMuti, QStringLiteral("F"), bufferSize);
}

bool ProfileStore::readCover(const QString& file, const QString& section) {
    // Anything but "No" keeps the cover: a profile that never heard of it had one.
    return readValue(file, section, ProfileKey::Cover, CoverOn, ProfileValueBuffer)
               .compare(CoverOff, Qt::CaseInsensitive) != 0;
}

BaseBitRates ProfileStore::readBaseBitRates(const QString& file, const QString& section) {
    const auto read = [&](const QString& key) {
        // The default is empty here, unlike the 1200 and 128 kbps of the other readers, so that a
        // level the base lacks is not mistaken for a real step.
        return readValue(file, section, key, {}, ProfileValueBuffer);
    };
    return {read(ProfileKey::VBRH), read(ProfileKey::VBRN), read(ProfileKey::VBRL),
            read(ProfileKey::ABRH), read(ProfileKey::ABRN), read(ProfileKey::ABRL)};
}

QString ProfileStore::libraryFilePath(int position, const QString& section, int bufferSize) const {
    const QString value =
        readValue(profileFile(position), section, ProfileKey::Filename, {}, bufferSize);
    // Tested before the folder is put in front: otherwise a built-in profile without a file name
    // would yield ExeDir itself, a path that exists.
    if (value.isEmpty()) {
        return {};
    }
    // No separator is added, so ExeDir has to end with one or the stored value begin with one.
    return position >= BuiltInProfile::Count ? value : exeDir_ + value;
}

bool ProfileStore::writeUserProfile(const UserProfile& profile, QString* error) const {
    // The base may lie in UserProfileIni itself, so everything needed from it is read before that
    // file is replaced.
    const BaseBitRates base = readBaseBitRates(profile.baseFile, profile.baseSection);
    // The rates chosen in the dialog are the new profile's Normal level; High and Low keep
    // the base profile's steps from its Normal.
    const QualityRates video = qualityRatesFor(
        profile.videoBitRate, {base.VBRH, base.VBRN, base.VBRL}, profile.videoBitRates);
    const QualityRates audio = qualityRatesFor(
        profile.audioBitRate, {base.ABRH, base.ABRN, base.ABRL}, profile.audioBitRates);
    // The dialog offers no choice for this value, so the new profile inherits the base's, or "F".
    const QString resolutionMulti =
        readResolutionMulti(profile.baseFile, profile.baseSection, ProfileValueBuffer);
    // The pairs only refer to their texts, so the rates, resolutionMulti and the profile must live
    // until the loop below ends. VBR and ABR repeat VBRN and ABRN, because qualityRatesFor hands
    // the chosen rate back as Normal.
    const std::pair<const QString&, const QString&> keys[] = {
        {ProfileKey::VBRH, video.high},
        {ProfileKey::VBRN, video.normal},
        {ProfileKey::VBRL, video.low},
        {ProfileKey::ABRH, audio.high},
        {ProfileKey::ABRN, audio.normal},
        {ProfileKey::ABRL, audio.low},
        {ProfileKey::VideoSize, profile.videoSize},
        {ProfileKey::VFR, profile.frameRate},
        {ProfileKey::VideoCodec, profile.videoCodec},
        {ProfileKey::VBR, profile.videoBitRate},
        {ProfileKey::AudioCodec, profile.audioCodec},
        {ProfileKey::ABR, profile.audioBitRate},
        {ProfileKey::AC, profile.channels},
        {ProfileKey::ASR, profile.sampleRate},
        {ProfileKey::ResolutionMuti, resolutionMulti},
        {ProfileKey::Filename, profile.libraryFile},
        {ProfileKey::Cover, profile.cover ? CoverOn : CoverOff},
    };
    const IniFile file(userProfileIni_);
    IniDocument document;
    // A missing file starts from an empty document. An existing one is loaded whole, so that its
    // other profiles go back with the save.
    if (QFileInfo::exists(userProfileIni_)) {
        // Never replace a file that could not be read with one holding only the new section.
        auto existing = file.load();
        if (!existing) {
            return failWith(error, QStringLiteral("%1 cannot be read.").arg(userProfileIni_));
        }
        document = std::move(*existing);
    }
    // All keys go into the text first and the file is replaced once: a failure or a kill
    // part-way never leaves a section without its library file.
    for (const auto& [key, value] : keys) {
        // Until save runs the changes exist only in memory, so a refused value leaves the file on
        // disk as it was.
        if (!document.setValue(profile.name, key, value)) {
            return failWith(error, QStringLiteral("The value of %1 cannot be stored.").arg(key));
        }
    }
    return file.save(document, error);
}
