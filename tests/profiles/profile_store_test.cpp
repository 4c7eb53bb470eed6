/*
 * Checks how conversion profiles are listed, read and saved, and how their bit rates are derived
 * and compared. Built-in profiles live in config.ini and saved ones in userprofile.ini; a
 * profile's position in the list decides which of the two is read, and the static readers then
 * take that file and the section name. Saving runs the other way: the chosen rate, the base
 * profile's rates and the list of items yield the High, Normal and Low rates written to the user
 * file. Other tests call the rate, name and text-cutting functions directly.
 */
#include "profiles/bit_rate.h"
#include "profiles/ini_file.h"
#include "profiles/profile_store.h"
#include "profiles/quality_rates.h"
#include "records/conversion_error.h"
#include "records/start_record.h"

#include <QFile>
#include <QTemporaryDir>

#include "test_files.h"

#include <gtest/gtest.h>

namespace {

using testfiles::readAll;
using testfiles::writeAll;

// Stands at position 0 of the list and is the section SetUp fills with values; tests that need
// stored settings use it.
const QString Builtin0 = QStringLiteral("iPod MPEG-4 320x240 (*.mp4)");

class ProfileStoreTest : public ::testing::Test {
protected:
    // The first section has a full set of rates and formats, the second is a bare header for the
    // tests of defaults. No user profile file is written, so a test sees built-in profiles only
    // until it adds others. A fatal failure here keeps GoogleTest from running the test body.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        writeAll(store_.configIni(), "[iPod MPEG-4 320x240 (*.mp4)]\r\n"
                                     "VideoSize=320*240\r\nVFR=Auto\r\nVideoCodec=mpeg4\r\n"
                                     "VBRH=1500 kbps\r\nVBRN=1000 kbps\r\nVBRL=512 kbps\r\n"
                                     "ASR=44100 Hz\r\nAC=2 Channels Stereo\r\n"
                                     "AudioCodec=libfaac\r\n"
                                     "ABRH=160 kbps\r\nABRN=128 kbps\r\nABRL=96 kbps\r\n"
                                     "ResolutionMuti=F\r\nfilename=/Config/a.library\r\n"
                                     "[iPod Video2 For TV (*.mp4)]\r\n");
    }
    QString file(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    // Must stay above store_: members are initialised in the order they are declared, and store_
    // takes its three paths from this folder.
    QTemporaryDir dir_;
    ProfileStore store_{dir_.path() + QStringLiteral("/exe"), file("config.ini"),
                        file("userprofile.ini")};
};

// config.ini holds two sections here, yet the list has BuiltInProfile::Count names: the built-in
// names do not come from the file.
TEST_F(ProfileStoreTest, ListHoldsTheTwelveBuiltInNamesWithoutUserProfiles) {
    const QStringList list = store_.loadProfileList();
    ASSERT_EQ(list.size(), BuiltInProfile::Count);
    EXPECT_EQ(list, BuiltInProfile::names());
    EXPECT_EQ(list.first(), Builtin0);
    EXPECT_EQ(list.at(10), QStringLiteral("iPod Video2 For TV (*.mp4)"));
    EXPECT_EQ(list.at(BuiltInProfile::IpodCount - 1), QStringLiteral("Custom iPod Video (*.mp4)"));
    // The profiles for today's devices follow the iPod ones.
    EXPECT_EQ(list.mid(BuiltInProfile::IpodCount),
              QStringList({QStringLiteral("Any device MP4 - keep quality (*.mp4)"),
                           QStringLiteral("Any device MP4 720p (*.mp4)"),
                           QStringLiteral("Smaller files HEVC (*.mp4)")}));
}

// Zeta stays ahead of Alpha, so user sections are not sorted. The first of them has position
// Count, which is what makes profileFile choose the user file for it.
TEST_F(ProfileStoreTest, UserSectionsFollowInFileOrder) {
    writeAll(store_.userProfileIni(), "[Zeta (*.mp4)]\nVBRN=900 kbps\n[Alpha (*.mp4)]\n");
    const QStringList list = store_.loadProfileList();
    const int first = BuiltInProfile::Count;
    ASSERT_EQ(list.size(), first + 2);
    EXPECT_EQ(list.at(first), QStringLiteral("Zeta (*.mp4)"));
    EXPECT_EQ(list.at(first + 1), QStringLiteral("Alpha (*.mp4)"));
    EXPECT_EQ(store_.profileFile(first), store_.userProfileIni());
    EXPECT_EQ(
        ProfileStore::readVideoBitRate(store_.profileFile(first), list.at(first), Quality::Normal),
        QStringLiteral("900 kbps"));
}

// The two entries differ only in letter case, and the rate tells which file answered: 700 kbps
// stands in userprofile.ini, 1000 kbps in config.ini.
TEST_F(ProfileStoreTest, UserSectionNamedLikeABuiltInIsListedAgain) {
    writeAll(store_.userProfileIni(), "[IPOD MPEG-4 320X240 (*.MP4)]\nVBRN=700 kbps\n");
    const QStringList list = store_.loadProfileList();
    const int mine = BuiltInProfile::Count;
    ASSERT_EQ(list.size(), mine + 1);
    // Readers starting from its position read UserProfileIni ...
    EXPECT_EQ(
        ProfileStore::readVideoBitRate(store_.profileFile(mine), list.at(mine), Quality::Normal),
        QStringLiteral("700 kbps"));
    // ... readers starting from its name find the built-in entry first and read ConfigIni.
    EXPECT_EQ(ProfileStore::positionOf(list, list.at(mine)), 0);
    EXPECT_EQ(store_.profileFileOfName(list, list.at(mine)), store_.configIni());
    EXPECT_EQ(ProfileStore::readVideoBitRate(store_.profileFileOfName(list, list.at(mine)),
                                             list.at(mine), Quality::Normal),
              QStringLiteral("1000 kbps"));
}

TEST_F(ProfileStoreTest, PositionDecidesTheFile) {
    // The extra name is appended by hand and no user file exists, so the choice of file rests on
    // the position alone.
    const QStringList list = store_.loadProfileList() << QStringLiteral("Mine (*.mp4)");
    EXPECT_EQ(store_.profileFile(0), store_.configIni());
    EXPECT_EQ(store_.profileFile(11), store_.configIni());
    EXPECT_EQ(store_.profileFile(BuiltInProfile::Count - 1), store_.configIni());
    EXPECT_EQ(store_.profileFile(BuiltInProfile::Count), store_.userProfileIni());
    // Positions from Count on mean the user file, those below mean config.ini, and that includes
    // -1. positionOf gives -1 for an unknown name, so such a name is looked up in config.ini,
    // where the readers fall back to their defaults.
    EXPECT_EQ(store_.profileFile(-1), store_.configIni());
    EXPECT_EQ(ProfileStore::positionOf(list, QStringLiteral("mine (*.MP4)")),
              BuiltInProfile::Count);
    EXPECT_EQ(ProfileStore::positionOf(list, QStringLiteral("Unknown (*.mp4)")), -1);
    EXPECT_EQ(store_.profileFileOfName(list, QStringLiteral("Unknown (*.mp4)")),
              store_.configIni());
    EXPECT_EQ(store_.profileFileOfName(list, QStringLiteral("MINE (*.mp4)")),
              store_.userProfileIni());
}

TEST(ProfileName, ExtensionAndSuffix) {
    struct Case {
        const char* name;
        const char* extension;
        const char* suffix;
    };
    const Case cases[] = {
        {"iPod MPEG-4 320x240 (*.mp4)", ".mp4", "(*.mp4)"},
        {"iPod Video2 For TV (*.mp4)", ".mp4", "(*.mp4)"},
        {"Mine (*.m4v)", ".m4v", "(*.m4v)"},
        {"Two (*.mp4) (*.avi)", ".mp4) (*.avi", "(*.mp4) (*.avi)"},
        {"No suffix", "", ""},
        {"Cut short (*.", "", "(*."},
    };
    // The suffix runs from the first "(*" to the end of the name; the extension is the suffix less
    // its first two characters and its last one. So "(*.mp4) (*.avi)" gives ".mp4) (*.avi", and
    // "(*." leaves nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(ProfileStore::extensionOf(QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.extension))
            << c.name;
        EXPECT_EQ(ProfileStore::suffixOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.suffix))
            << c.name;
    }
}

TEST_F(ProfileStoreTest, JobSettingsFollowTheQualityLevels) {
    const QString config = store_.configIni();
    // The two figures are the video and the audio level: 0 High, 1 Normal, 2 Low. They select
    // among VBRH, VBRN, VBRL and among ABRH, ABRN, ABRL; here both pick the N key.
    const JobSettings normal = ProfileStore::readJobSettings(config, Builtin0, 1, 1);
    EXPECT_EQ(normal, (JobSettings{QStringLiteral("320*240"), QStringLiteral("Auto"),
                                   QStringLiteral("mpeg4"), QStringLiteral("1000 kbps"),
                                   QStringLiteral("44100 Hz"), QStringLiteral("2 Channels Stereo"),
                                   QStringLiteral("libfaac"), QStringLiteral("128 kbps")}));
    struct Case {
        int video, audio;
        const char* vbr;
        const char* abr;
    };
    // The levels are independent of each other, and a number that is no level counts as Low: 7
    // gives VBRL (512 kbps) and -1 gives ABRL (96 kbps).
    const Case cases[] = {{0, 0, "1500 kbps", "160 kbps"},
                          {0, 2, "1500 kbps", "96 kbps"},
                          {2, 1, "512 kbps", "128 kbps"},
                          {7, -1, "512 kbps", "96 kbps"}};
    for (const auto& c : cases) {
        const JobSettings s = ProfileStore::readJobSettings(config, Builtin0, c.video, c.audio);
        EXPECT_EQ(s.VBR, QString::fromUtf8(c.vbr)) << c.video;
        EXPECT_EQ(s.ABR, QString::fromUtf8(c.abr)) << c.audio;
    }
}

TEST_F(ProfileStoreTest, CoverIsOnUnlessTheProfileSaysNo) {
    // A profile file written before the setting existed has no key: its jobs keep a cover.
    const std::pair<const char*, bool> cases[] = {{"", true},
                                                  {"Cover=Yes\n", true},
                                                  {"Cover=no\n", false},
                                                  {"Cover=NO\n", false},
                                                  {"Cover=\n", true}};
    // Of these values just "no", in either letter case, turns the cover off; an empty value leaves
    // it on like a missing key.
    for (const auto& [line, cover] : cases) {
        writeAll(store_.userProfileIni(), QByteArray("[Mine (*.mp4)]\nVBRN=900 kbps\n") + line);
        const QString name = QStringLiteral("Mine (*.mp4)");
        EXPECT_EQ(ProfileStore::readCover(store_.userProfileIni(), name), cover) << line;
        EXPECT_EQ(ProfileStore::readJobSettings(store_.userProfileIni(), name, 1, 1).Cover, cover)
            << line;
        TStartRecord record;
        // Set to the opposite first, so the check passes only if applyTo writes the field and not
        // because the record happened to start with the right value.
        record.Cover = !cover;
        ProfileStore::readJobSettings(store_.userProfileIni(), name, 1, 1).applyTo(record);
        EXPECT_EQ(record.Cover, cover) << line;
    }
}

// A section without keys and a missing one must read alike, but the default depends on the reader:
// a job gets usable rates, 1200 and 128 kbps, while readBaseBitRates gives empty texts. With
// those, a profile saved from such a base uses its chosen rate for all three levels.
TEST_F(ProfileStoreTest, EachReaderHasItsOwnDefault) {
    // A built-in section without any key, and a section that is not there at all.
    for (const QString& section :
         {QStringLiteral("iPod Video2 For TV (*.mp4)"), QStringLiteral("Nowhere (*.mp4)")}) {
        const QString config = store_.configIni();
        // The empty fields are VideoSize, VideoCodec and AudioCodec, which have no default. The
        // initialiser is positional: VideoSize, VFR, VideoCodec, VBR, ASR, AC, AudioCodec, ABR.
        EXPECT_EQ(ProfileStore::readJobSettings(config, section, 0, 0),
                  (JobSettings{{},
                               QStringLiteral("Auto"),
                               {},
                               QStringLiteral("1200 kbps"),
                               QStringLiteral("44100 Hz"),
                               QStringLiteral("2 Channels Stereo"),
                               {},
                               QStringLiteral("128 kbps")}));
        EXPECT_EQ(ProfileStore::readVideoBitRate(config, section, Quality::Low),
                  QStringLiteral("1200 kbps"));
        EXPECT_EQ(ProfileStore::readAudioBitRate(config, section, Quality::High),
                  QStringLiteral("128 kbps"));
        // Save As copies the bit rates empty and ResolutionMuti as "F".
        const BaseBitRates base = ProfileStore::readBaseBitRates(config, section);
        for (const QString& v :
             {base.VBRH, base.VBRN, base.VBRL, base.ABRH, base.ABRN, base.ABRL}) {
            EXPECT_TRUE(v.isEmpty());
        }
        EXPECT_EQ(ProfileStore::readResolutionMulti(config, section, 255), QStringLiteral("F"));
        // Profiles of earlier versions have no Copy key: copying is allowed.
        EXPECT_TRUE(ProfileStore::readCopyAllowed(config, section));
        // Position 10 is a built-in profile, whose value is joined to the program folder. A
        // missing value must stay empty, or the result would be the folder itself.
        EXPECT_TRUE(store_.libraryFilePath(10, section, 100).isEmpty());
        // The quality of a job's bit rate is measured against the default Normal values.
        EXPECT_EQ(ProfileStore::videoQualityOf(config, section, QStringLiteral("1500 kbps")),
                  Quality::High);
        EXPECT_EQ(ProfileStore::audioQualityOf(config, section, QStringLiteral("128 kbps")),
                  Quality::Normal);
    }
}

TEST_F(ProfileStoreTest, OnlyCopyFForbidsCopyingStreams) {
    writeAll(store_.userProfileIni(),
             "[No (*.mp4)]\nCopy=F\n[Lower (*.mp4)]\nCopy= f \n[Yes (*.mp4)]\nCopy=T\n"
             "[Odd (*.mp4)]\nCopy=maybe\n");
    const struct {
        const char* section;
        bool allowed;
    } cases[] = {{"No (*.mp4)", false},
                 {"Lower (*.mp4)", false},
                 {"Yes (*.mp4)", true},
                 {"Odd (*.mp4)", true}};
    // The value is trimmed and compared without letter case, so " f " forbids copying as F does;
    // an unknown word such as "maybe" counts as allowed.
    for (const auto& c : cases) {
        EXPECT_EQ(
            ProfileStore::readCopyAllowed(store_.userProfileIni(), QString::fromUtf8(c.section)),
            c.allowed)
            << c.section;
    }
}

TEST_F(ProfileStoreTest, LibraryFilePathOfBuiltInAndUserProfiles) {
    EXPECT_EQ(store_.libraryFilePath(0, Builtin0, 100),
              dir_.path() + QStringLiteral("/exe/Config/a.library"));
    // With 110 characters in the name alone, the path is longer than the 99 that a buffer of 100
    // leaves. It must also fit into the 254 left by 255, so the temporary folder's path may take
    // up to 143 characters.
    const QString longPath = dir_.path() + QLatin1Char('/') + QString(110, QLatin1Char('n'));
    writeAll(store_.userProfileIni(), ("[Mine (*.mp4)]\nfilename=" + longPath + "\n").toUtf8());
    // A user profile's value is the path itself; 100 characters cut it, 255 do not.
    EXPECT_EQ(store_.libraryFilePath(BuiltInProfile::Count, QStringLiteral("Mine (*.mp4)"), 255),
              longPath);
    EXPECT_EQ(store_.libraryFilePath(BuiltInProfile::Count, QStringLiteral("Mine (*.mp4)"), 100),
              longPath.left(99));
}

// The base file and section serve as the source of the rate steps and of ResolutionMuti; the
// profile's own values are set here. 768 kbps and 96 kbps stand in the middle of their lists, so
// High and Low have items to move to on either side.
UserProfile mineFrom(const QString& baseFile, const QString& baseSection) {
    UserProfile p;
    p.name = QStringLiteral("Mine (*.mp4)");
    p.baseFile = baseFile;
    p.baseSection = baseSection;
    p.videoSize = QStringLiteral("480*320");
    p.frameRate = QStringLiteral("25");
    p.videoCodec = QStringLiteral("mpeg4");
    p.videoBitRate = QStringLiteral("768 kbps");
    p.audioCodec = QStringLiteral("libfaac");
    p.audioBitRate = QStringLiteral("96 kbps");
    p.channels = QStringLiteral("1 Channel Mono");
    p.sampleRate = QStringLiteral("22050 Hz");
    p.libraryFile = QStringLiteral("/home/u/profile/Mine");
    p.videoBitRates = QStringList{QStringLiteral("256 kbps"),  QStringLiteral("384 kbps"),
                                  QStringLiteral("512 kbps"),  QStringLiteral("768 kbps"),
                                  QStringLiteral("1000 kbps"), QStringLiteral("1200 kbps"),
                                  QStringLiteral("1500 kbps"), QStringLiteral("2000 kbps")};
    p.audioBitRates = QStringList{QStringLiteral("32 kbps"),  QStringLiteral("48 kbps"),
                                  QStringLiteral("64 kbps"),  QStringLiteral("80 kbps"),
                                  QStringLiteral("96 kbps"),  QStringLiteral("112 kbps"),
                                  QStringLiteral("128 kbps"), QStringLiteral("160 kbps")};
    return p;
}

TEST_F(ProfileStoreTest, WritesAUserProfileKeyByKeyInOrder) {
    ASSERT_TRUE(store_.writeUserProfile(mineFrom(store_.configIni(), Builtin0)));
    // High and Low keep the base's ratios and settle on the nearest item. The base has
    // 1500/1000/512: 768 x 1.5 = 1152 gives 1200, and 768 x 0.512 = 393 gives 384. For audio, 96 x
    // 1.25 = 120 lies midway between 112 and 128 and takes 112, the one nearer Normal; 96 x 0.75 =
    // 72 takes 80 in the same way.
    EXPECT_EQ(readAll(store_.userProfileIni()),
              QByteArray("[Mine (*.mp4)]\r\nVBRH=1200 kbps\r\nVBRN=768 kbps\r\nVBRL=384 kbps\r\n"
                         "ABRH=112 kbps\r\nABRN=96 kbps\r\nABRL=80 kbps\r\n"
                         "VideoSize=480*320\r\nVFR=25\r\nVideoCodec=mpeg4\r\nVBR=768 kbps\r\n"
                         "AudioCodec=libfaac\r\nABR=96 kbps\r\nAC=1 Channel Mono\r\n"
                         "ASR=22050 Hz\r\nResolutionMuti=F\r\n"
                         "filename=/home/u/profile/Mine\r\nCover=Yes\r\n"));

    // Saved again over itself: the keys change where they stand, no second section appears.
    UserProfile again = mineFrom(store_.configIni(), Builtin0);
    again.videoBitRate = QStringLiteral("1000 kbps");
    // The field is on by default: the first save wrote Cover=Yes although mineFrom does not set
    // it.
    again.cover = false;
    ASSERT_TRUE(store_.writeUserProfile(again));
    EXPECT_FALSE(ProfileStore::readCover(store_.userProfileIni(), again.name));
    EXPECT_EQ(IniFile(store_.userProfileIni()).sectionNames(),
              QStringList{QStringLiteral("Mine (*.mp4)")});
    EXPECT_EQ(ProfileStore::readValue(store_.userProfileIni(), again.name, QStringLiteral("VBR"),
                                      {}, 100),
              QStringLiteral("1000 kbps"));
    EXPECT_EQ(store_.loadProfileList().size(), BuiltInProfile::Count + 1);
}

TEST_F(ProfileStoreTest, AUserProfileConvertsAtTheRatesChosenWhenItWasSaved) {
    const QString user = store_.userProfileIni();
    const QString name = QStringLiteral("Mine (*.mp4)");
    ASSERT_TRUE(store_.writeUserProfile(mineFrom(store_.configIni(), Builtin0)));
    // Normal is the chosen rate as it stands, not a value moved by the base, so a job at that
    // level converts at what was picked, and measuring the same rate against the profile gives
    // Normal again.
    const JobSettings normal =
        ProfileStore::readJobSettings(user, name, Quality::Normal, Quality::Normal);
    EXPECT_EQ(normal.VBR, QStringLiteral("768 kbps"));
    EXPECT_EQ(normal.ABR, QStringLiteral("96 kbps"));
    EXPECT_EQ(ProfileStore::videoQualityOf(user, name, QStringLiteral("768 kbps")),
              Quality::Normal);

    // Based on a section without rates, every level is the chosen rate.
    ASSERT_TRUE(store_.writeUserProfile(
        mineFrom(store_.configIni(), QStringLiteral("iPod Video2 For TV (*.mp4)"))));
    EXPECT_EQ(ProfileStore::readResolutionMulti(user, name, 100), QStringLiteral("F"));
    // The same profile was saved above with 1200, 768 and 384 kbps. The second save has to replace
    // High and Low as well, or the old rates would show up here.
    for (const int level : {Quality::High, Quality::Normal, Quality::Low}) {
        EXPECT_EQ(ProfileStore::readVideoBitRate(user, name, level), QStringLiteral("768 kbps"));
        EXPECT_EQ(ProfileStore::readAudioBitRate(user, name, level), QStringLiteral("96 kbps"));
    }

    // A profile saved by an earlier version, with its base profile's rates, reads as before.
    writeAll(user, "[Old (*.mp4)]\nVBRH=2500 kbps\nVBRN=2000 kbps\nVBRL=1500 kbps\n"
                   "VBR=768 kbps\nABRN=128 kbps\n");
    // The VBR key says 768 kbps, but the level decides: Low reads VBRL, 1500 kbps.
    EXPECT_EQ(ProfileStore::readJobSettings(user, QStringLiteral("Old (*.mp4)"), Quality::Low,
                                            Quality::Normal)
                  .VBR,
              QStringLiteral("1500 kbps"));
}

TEST(QualityRates, HighAndLowFollowTheBaseProfilesSteps) {
    const QStringList video{
        QStringLiteral("256 kbps"),  QStringLiteral("384 kbps"),  QStringLiteral("512 kbps"),
        QStringLiteral("768 kbps"),  QStringLiteral("1000 kbps"), QStringLiteral("1200 kbps"),
        QStringLiteral("1500 kbps"), QStringLiteral("2000 kbps"), QStringLiteral("2500 kbps")};
    const auto kbps = [](int n) { return QString::number(n) + QStringLiteral(" kbps"); };
    // First row: 2500/2000 = 1.25, and 768 x 1.25 = 960 has 1000 as its nearest item; 1500/2000 =
    // 0.75 gives 576, nearest 512. At 2500 no item lies above, so High equals Normal; at 256 none
    // lies below, so Low does.
    const struct {
        const char* name;
        int chosen, baseHigh, baseNormal, baseLow;
        QStringList items;
        int high, low;
    } cases[] = {
        {"640x480 base at 768", 768, 2500, 2000, 1500, video, 1000, 512},
        {"the chosen rate is the base's Normal", 2000, 2500, 2000, 1500, video, 2500, 1500},
        {"top of the list: High stays at Normal", 2500, 2500, 2000, 1500, video, 2500, 2000},
        {"bottom of the list: Low stays at Normal", 256, 1500, 1000, 512, video, 384, 256},
        {"a tie goes to the item nearer Normal", 96, 160, 128, 96,
         QStringList{kbps(64), kbps(80), kbps(96), kbps(112), kbps(128)}, 112, 80},
        {"no list: every level is Normal", 800, 1500, 1000, 500, {}, 800, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The chosen rate comes first, then the base's High, Normal and Low in that order, then
        // the items. Normal must come back unchanged, even with an empty list.
        const QualityRates rates = qualityRatesFor(
            kbps(c.chosen), {kbps(c.baseHigh), kbps(c.baseNormal), kbps(c.baseLow)}, c.items);
        EXPECT_EQ(rates.high, kbps(c.high));
        EXPECT_EQ(rates.normal, kbps(c.chosen));
        EXPECT_EQ(rates.low, kbps(c.low));
    }
}

// Constant qualities keep the base's differences of the figure, on their side of Normal.
TEST(QualityRates, ConstantQualitiesKeepTheBaseStepsOfTheFigure) {
    const auto q = [](int n) { return QStringLiteral("Quality %1").arg(n); };
    QStringList items;
    for (int n = 18; n <= 32; ++n) {
        items << q(n);
    }
    // Here steps are added, not multiplied, and High has the smaller figure. The base's 20, 23, 26
    // are three apart, so 28 gives 25 and 31; for 31, Low would be 34, past the last item, and
    // stops at 32.
    const struct {
        const char* name;
        int chosen;
        QStringList items;
        QualityRates expected;
    } cases[] = {
        {"the base's own Normal", 23, items, {q(20), q(23), q(26)}},
        {"moved with the chosen one", 28, items, {q(25), q(28), q(31)}},
        {"the list's end holds Low", 31, items, {q(28), q(31), q(32)}},
        {"no list: every level is the chosen", 23, {}, {q(23), q(23), q(23)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qualityRatesFor(q(c.chosen), {q(20), q(23), q(26)}, c.items), c.expected);
    }
    // A rate chosen against a constant-quality base, or the other way round, has no steps.
    EXPECT_EQ(qualityRatesFor(QStringLiteral("900 kbps"), {q(20), q(23), q(26)}, items),
              (QualityRates{QStringLiteral("900 kbps"), QStringLiteral("900 kbps"),
                            QStringLiteral("900 kbps")}));
}

TEST_F(ProfileStoreTest, AFailedUserProfileWriteLeavesNoKeyBehind) {
    // An earlier profile stays as it was; the broken one leaves no half section.
    ASSERT_TRUE(store_.writeUserProfile(mineFrom(store_.configIni(), Builtin0)));
    const QByteArray before = readAll(store_.userProfileIni());
    UserProfile broken = mineFrom(store_.configIni(), Builtin0);
    broken.name = QStringLiteral("Broken (*.mp4)");
    // VideoSize is written after the six bit rates, so a save that stopped at the bad value would
    // leave a section holding rates only; the byte comparison below would show it.
    broken.videoSize = QStringLiteral("480*320\n[Injected]"); // cannot be one INI line
    QString error;
    EXPECT_FALSE(store_.writeUserProfile(broken, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(store_.userProfileIni()), before);

    // Nothing at all is written when the file cannot be created.
    const ProfileStore nowhere(dir_.path(), store_.configIni(),
                               store_.configIni() + QStringLiteral("/userprofile.ini"));
    // The user file's path runs through config.ini, which is a file and not a folder, so it cannot
    // be created. The message is cleared so that this failure has to set its own.
    error.clear();
    EXPECT_FALSE(nowhere.writeUserProfile(mineFrom(store_.configIni(), Builtin0), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(JobSettingsApply, CutsEachTextToItsField) {
    TStartRecord record;
    // Texts too long for the record are cut without an error: VideoSize keeps ten of eleven
    // characters, VBR ten of thirteen, and AC eighteen of twenty-two, including the blank at the
    // cut. ABR fits and stays whole.
    JobSettings{QStringLiteral("1920*1080*x"), QStringLiteral("Auto"),
                QStringLiteral("mpeg4"),       QStringLiteral("12345678 kbps"),
                QStringLiteral("44100 Hz"),    QStringLiteral("2 Channels Stereo plus"),
                QStringLiteral("libfaac"),     QStringLiteral("128 kbps")}
        .applyTo(record);
    EXPECT_EQ(record.VideoSize.text(), QStringLiteral("1920*1080*"));
    EXPECT_EQ(record.VBR.text(), QStringLiteral("12345678 k"));
    EXPECT_EQ(record.AC.text(), QStringLiteral("2 Channels Stereo "));
    EXPECT_EQ(record.ABR.text(), QStringLiteral("128 kbps"));
}

TEST(BitRate, NumberBeforeTheUnit) {
    struct Case {
        const char* text;
        int number;
    };
    const Case good[] = {
        {"1500 kbps", 1500}, {"64 kbps", 64}, {"1200 kbps and more", 1200}, {"1500kbps", 1500}};
    for (const auto& c : good) {
        EXPECT_EQ(bitRateNumber(QString::fromUtf8(c.text)), c.number) << c.text;
    }
    struct Bad {
        const char* text;
        const char* message;
    };
    // The message quotes the part taken for the number. One blank before the unit is dropped, so
    // of two blanks one stays in '1500 '; without the unit the part is empty, even for "1500".
    const Bad bad[] = {
        {"", "'' is not a valid integer value"},
        {"1500", "'' is not a valid integer value"},
        {"kbps", "'kbps' is not a valid integer value"},
        {"1500  kbps", "'1500 ' is not a valid integer value"},
        {"fast kbps", "'fast' is not a valid integer value"},
        {"1.5 kbps", "'1.5' is not a valid integer value"},
    };
    for (const auto& c : bad) {
        // bitRateNumber reports bad text by throwing, so reaching ADD_FAILURE means that a value
        // was accepted.
        try {
            bitRateNumber(QString::fromUtf8(c.text));
            ADD_FAILURE() << "no error for '" << c.text << "'";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.text;
        }
    }
}

TEST(BitRate, QualityLevelAgainstNormal) {
    const QString normal = QStringLiteral("1200 kbps");
    // More kbps is better, so 1500 against 1200 is High and 1000 is Low; an equal figure is
    // Normal. Both texts must parse: an empty rate throws, and so does a Normal of "x".
    EXPECT_EQ(qualityLevelOf(QStringLiteral("1500 kbps"), normal), Quality::High);
    EXPECT_EQ(qualityLevelOf(QStringLiteral("1200 kbps"), normal), Quality::Normal);
    EXPECT_EQ(qualityLevelOf(QStringLiteral("1000 kbps"), normal), Quality::Low);
    EXPECT_THROW(qualityLevelOf(QString(), normal), ConversionError);
    EXPECT_THROW(qualityLevelOf(normal, QStringLiteral("x")), ConversionError);
    // A constant quality: the smaller figure is the better picture.
    const QString quality = QStringLiteral("Quality 23");
    EXPECT_EQ(qualityLevelOf(QStringLiteral("Quality 20"), quality), Quality::High);
    EXPECT_EQ(qualityLevelOf(quality, quality), Quality::Normal);
    EXPECT_EQ(qualityLevelOf(QStringLiteral("Quality 26"), quality), Quality::Low);
    // A quality figure and a rate in kbps have no common scale, so mixing them throws, as does a
    // negative quality.
    EXPECT_THROW(qualityLevelOf(quality, normal), ConversionError);
    EXPECT_THROW(qualityLevelOf(QStringLiteral("Quality -3"), quality), ConversionError);
    // Initial serves as an index into this list, so the order High, Normal, Low has to match the
    // level numbers.
    EXPECT_EQ(Quality::items(), QStringList({QStringLiteral("High"), QStringLiteral("Normal"),
                                             QStringLiteral("Low")}));
    EXPECT_EQ(Quality::items().at(Quality::Initial), QStringLiteral("Normal"));
}

} // namespace
