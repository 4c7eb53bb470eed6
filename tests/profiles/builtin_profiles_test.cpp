/*
 * Checks the shipped profile data as built, not the code that reads it: the configuration file and
 * the library files with the choices for each profile. ProfileStore maps a position and a name to
 * its files, readLibraryFile loads the lists, and the tests compare the two sides, so that a
 * profile's own values are among its choices and the choices stay within what the players or
 * encoders take. The tests just read, so they share the files without depending on order.
 */
#include "media_fixtures.h"
#include "profiles/bit_rate.h"
#include "profiles/ini_file.h"
#include "profiles/library_file.h"
#include "profiles/profile_keys.h"
#include "profiles/profile_store.h"
#include "profiles/resolution_text.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The shipped files as the build lays them out in ExeDir.
class BuiltInProfiles : public ::testing::Test {
protected:
    // Stops a test at once when the environment or the build layout is missing, since the checks
    // on values would otherwise fail one by one without showing the cause.
    void SetUp() override {
        ASSERT_FALSE(exeDir_.isEmpty()) << "MOVARO_EXE_DIR is not set";
        ASSERT_TRUE(QFileInfo(store_.configIni()).isFile()) << store_.configIni().toStdString();
    }
    // Must stay above the store, which is built from it: members are initialised in the order of
    // their declaration.
    const QString exeDir_ = fixtures::exeDir();
    // Const because the shipped files must not change during the tests. The last path keeps user
    // profiles out, so the list can be compared with the number of built-in ones.
    const ProfileStore store_{exeDir_, exeDir_ + QStringLiteral("/Config/config.ini"),
                              exeDir_ + QStringLiteral("/no-user-profiles.ini")};
};

TEST_F(BuiltInProfiles, EverySectionIsCompleteAndItsLibraryFileOffersItsValues) {
    // These keys are looked up in each section directly, because an optional tells a missing key
    // from an empty value.
    const QStringList keys{
        ProfileKey::VideoSize,      ProfileKey::VFR,     ProfileKey::VideoCodec, ProfileKey::VBRH,
        ProfileKey::VBRN,           ProfileKey::VBRL,    ProfileKey::ASR,        ProfileKey::AC,
        ProfileKey::AudioCodec,     ProfileKey::ABRH,    ProfileKey::ABRN,       ProfileKey::ABRL,
        ProfileKey::ResolutionMuti, ProfileKey::Filename};
    const auto document = IniFile(store_.configIni()).load();
    ASSERT_TRUE(document.has_value());
    const QStringList list = store_.loadProfileList();
    // The loop accesses the list by position, so a wrong length has to end the test here.
    ASSERT_EQ(list.size(), BuiltInProfile::Count);
    for (int position = 0; position < BuiltInProfile::Count; ++position) {
        const QString& name = list.at(position);
        SCOPED_TRACE(name.toStdString());
        for (const QString& key : keys) {
            EXPECT_TRUE(document->value(name, key).has_value()) << key.toStdString();
        }
        EXPECT_TRUE(document->value(name, ProfileKey::Filename)->startsWith(QLatin1Char('/')));

        // The position and the name have to belong together, as both go into finding the library
        // file; the loop takes them from the same list entry.
        const QString library = store_.libraryFilePath(position, name, ProfileValueBuffer);
        ASSERT_TRUE(QFileInfo(library).isFile()) << library.toStdString();
        QString error;
        const auto lists = readLibraryFile(library, &error);
        ASSERT_TRUE(lists.has_value()) << error.toStdString();

        // Compares whole texts, unit included: "160 kbps" is found, while "160" or "160kbps" would
        // not be. The values in both files therefore have to be spelled alike.
        const auto offers = [&](LibraryList list, const QString& value) {
            return (*lists)[list].items.contains(value);
        };
        const QString file = store_.profileFile(position);
        // The two levels select the video and audio bit rates, which are not used from this
        // result; the loop below reads the rates at all three levels.
        const JobSettings settings = ProfileStore::readJobSettings(file, name, 1, 1);
        EXPECT_TRUE(offers(ResolutionList, settings.VideoSize));
        EXPECT_TRUE(offers(FrameRateList, settings.VFR));
        EXPECT_TRUE(offers(VideoEncoderList, settings.VideoCodec));
        EXPECT_TRUE(offers(AudioEncoderList, settings.AudioCodec));
        EXPECT_TRUE(offers(ChannelList, settings.AC));
        EXPECT_TRUE(offers(SampleRateList, settings.ASR));
        for (int level : {Quality::High, Quality::Normal, Quality::Low}) {
            EXPECT_TRUE(
                offers(VideoBitRateList, ProfileStore::readVideoBitRate(file, name, level)));
            EXPECT_TRUE(
                offers(AudioBitRateList, ProfileStore::readAudioBitRate(file, name, level)));
        }
        // The Resolution list is open exactly where ResolutionMuti says "T".
        const bool open = ProfileStore::readResolutionMulti(file, name, ProfileLongValueBuffer) ==
                          QStringLiteral("T");
        // Checked in both directions: a list that is open without "T" fails just as a closed one
        // with it does.
        EXPECT_EQ((*lists)[ResolutionList].enabled, open);
    }
}

TEST_F(BuiltInProfiles, ValuesAreTheShippedOnes) {
    struct Case {
        // Index into the built-in names, so a change in the order of the profiles breaks these
        // rows.
        int position;
        const char* size;
        // Indexed by quality level, best first. Bit rates therefore fall from left to right, while
        // the "Quality" figures rise, because a lower figure means better quality.
        const char* vbr[3];
        const char* abr[3];
        const char* resolutionMulti;
        // The defaults serve the rows that stop at the resolution flag; the last three rows name
        // their own codecs.
        const char* videoCodec = "mpeg4";
        const char* audioCodec = "libfaac";
    };
    const Case cases[] = {
        {0,
         "320*240",
         {"1500 kbps", "1000 kbps", "512 kbps"},
         {"160 kbps", "128 kbps", "96 kbps"},
         "F"},
        {1,
         "320*240",
         {"768 kbps", "512 kbps", "256 kbps"},
         {"96 kbps", "64 kbps", "48 kbps"},
         "F"},
        {2,
         "640*480",
         {"2500 kbps", "2000 kbps", "1500 kbps"},
         {"160 kbps", "128 kbps", "96 kbps"},
         "F"},
        {3,
         "320*240",
         {"1500 kbps", "1000 kbps", "512 kbps"},
         {"160 kbps", "128 kbps", "96 kbps"},
         "F"},
        {4,
         "320*240",
         {"768 kbps", "512 kbps", "256 kbps"},
         {"96 kbps", "64 kbps", "48 kbps"},
         "F"},
        {5,
         "640*480",
         {"2500 kbps", "2000 kbps", "1500 kbps"},
         {"160 kbps", "128 kbps", "96 kbps"},
         "F"},
        {6,
         "480*320",
         {"2000 kbps", "1500 kbps", "1000 kbps"},
         {"160 kbps", "128 kbps", "96 kbps"},
         "F"},
        {7,
         "640*480",
         {"2500 kbps", "2000 kbps", "1500 kbps"},
         {"160 kbps", "128 kbps", "96 kbps"},
         "F"},
        {8,
         "640*360",
         {"2500 kbps", "2000 kbps", "1500 kbps"},
         {"160 kbps", "128 kbps", "96 kbps"},
         "F"},
        {9,
         "320*240",
         {"1500 kbps", "1000 kbps", "512 kbps"},
         {"160 kbps", "128 kbps", "96 kbps"},
         "F"},
        {10,
         "640*480",
         {"2500 kbps", "2000 kbps", "1500 kbps"},
         {"160 kbps", "128 kbps", "96 kbps"},
         "F"},
        {11,
         "320*240",
         {"1500 kbps", "1000 kbps", "512 kbps"},
         {"160 kbps", "128 kbps", "96 kbps"},
         "T"},
        {12,
         "Auto",
         {"Quality 20", "Quality 23", "Quality 26"},
         {"192 kbps", "160 kbps", "128 kbps"},
         "T",
         "avc",
         "aac"},
        {13,
         "<=1280*720",
         {"Quality 20", "Quality 23", "Quality 26"},
         {"192 kbps", "160 kbps", "128 kbps"},
         "T",
         "avc",
         "aac"},
        {14,
         "Auto",
         {"Quality 24", "Quality 28", "Quality 31"},
         {"192 kbps", "160 kbps", "128 kbps"},
         "T",
         "hevc",
         "aac"},
    };
    for (const auto& c : cases) {
        const QString name = BuiltInProfile::names().at(c.position);
        const QString file = store_.profileFile(c.position);
        SCOPED_TRACE(name.toStdString());
        // One level is used for video and audio, so a row is read column by column: for position
        // 12, level 1 gives "Quality 23" with "160 kbps".
        for (int level = 0; level < 3; ++level) {
            const JobSettings s = ProfileStore::readJobSettings(file, name, level, level);
            // Compares the whole settings at once. The frame rate "Auto", "44100 Hz" and stereo
            // are written here and not in the rows because all profiles have them in common.
            EXPECT_EQ(
                s, (JobSettings{QString::fromUtf8(c.size), QStringLiteral("Auto"),
                                QString::fromUtf8(c.videoCodec), QString::fromUtf8(c.vbr[level]),
                                QStringLiteral("44100 Hz"), QStringLiteral("2 Channels Stereo"),
                                QString::fromUtf8(c.audioCodec), QString::fromUtf8(c.abr[level])}));
        }
        EXPECT_EQ(ProfileStore::readResolutionMulti(file, name, ProfileValueBuffer),
                  QString::fromUtf8(c.resolutionMulti));
        // The extension is derived from the profile's name alone, so renaming a profile can change
        // the type of its output file.
        EXPECT_EQ(ProfileStore::extensionOf(name), QStringLiteral(".mp4"));
    }
}

// Whatever an iPod profile's library file offers plays on the target players: frames up to
// 640x480, MPEG-4 (or H.264 where offered) up to 2500 kbps, AAC-LC up to 160 kbps and 48000 Hz.
TEST_F(BuiltInProfiles, ListsOfferOnlyWhatThePlayersPlay) {
    // Anchored at both ends, so just plain sizes such as "320*240" pass; "Auto" or "<=1280*720"
    // would fail, as neither gives a fixed frame to compare with the limits.
    const QRegularExpression size(QStringLiteral("^(\\d+)\\*(\\d+)$"));
    const QRegularExpression rate(QStringLiteral("^(\\d+) Hz$"));
    for (int position = 0; position < BuiltInProfile::IpodCount; ++position) {
        const QString name = BuiltInProfile::names().at(position);
        SCOPED_TRACE(name.toStdString());
        const auto lists =
            readLibraryFile(store_.libraryFilePath(position, name, ProfileValueBuffer));
        ASSERT_TRUE(lists.has_value());
        for (const QString& item : (*lists)[ResolutionList].items) {
            const auto m = size.match(item);
            ASSERT_TRUE(m.hasMatch()) << item.toStdString();
            // Width and height are limited separately, so 640*480 is the largest frame that passes
            // and an upright 480*640 would fail.
            EXPECT_LE(m.captured(1).toInt(), 640) << item.toStdString();
            EXPECT_LE(m.captured(2).toInt(), 480) << item.toStdString();
        }
        for (const QString& item : (*lists)[VideoBitRateList].items) {
            EXPECT_LE(bitRateNumber(item), 2500) << item.toStdString();
        }
        for (const QString& item : (*lists)[AudioBitRateList].items) {
            EXPECT_LE(bitRateNumber(item), 160) << item.toStdString();
        }
        for (const QString& item : (*lists)[SampleRateList].items) {
            const auto m = rate.match(item);
            ASSERT_TRUE(m.hasMatch()) << item.toStdString();
            EXPECT_LE(m.captured(1).toInt(), 48000) << item.toStdString();
        }
        // Position 11 alone offers a second encoder. The lists are compared in order, so "mpeg4"
        // has to stay first.
        const QStringList encoders =
            position == 11 ? QStringList{QStringLiteral("mpeg4"), QStringLiteral("h264")}
                           : QStringList{QStringLiteral("mpeg4")};
        EXPECT_EQ((*lists)[VideoEncoderList].items, encoders);
        EXPECT_EQ((*lists)[AudioEncoderList].items, QStringList{QStringLiteral("libfaac")});
    }
}

// The profiles for today's devices offer their own codec, AAC, sizes a job can hold (the
// source's, or a box within ten characters) and constant qualities the encoders accept.
TEST_F(BuiltInProfiles, ListsOfTodaysProfilesOfferWhatTheirJobsCanCarry) {
    // Starts where the loop of the previous test ends, so the two tests together cover all
    // built-in profiles.
    for (int position = BuiltInProfile::IpodCount; position < BuiltInProfile::Count; ++position) {
        const QString name = BuiltInProfile::names().at(position);
        SCOPED_TRACE(name.toStdString());
        const auto lists =
            readLibraryFile(store_.libraryFilePath(position, name, ProfileValueBuffer));
        ASSERT_TRUE(lists.has_value());
        for (const QString& item : (*lists)[ResolutionList].items) {
            // Uses the program's own rule and not a pattern for plain sizes, since "Auto" and
            // boxes are allowed here. "<=1280*720" is exactly ten characters long and so just
            // fits.
            EXPECT_TRUE(isAcceptedResolution(item)) << item.toStdString();
        }
        for (const QString& item : (*lists)[VideoBitRateList].items) {
            const auto quality = qualityRateNumber(item);
            // A plain bit rate such as "1500 kbps" is no quality and has to end the test before
            // the value is used.
            ASSERT_TRUE(quality.has_value()) << item.toStdString();
            EXPECT_GE(*quality, 0);
            // Both ends are included; 0 to 51 is the usual quantiser scale of H.264 and HEVC for
            // 8-bit video.
            EXPECT_LE(*quality, 51);
        }
        // The expected codec comes from the profile's own settings, so the test holds for "avc"
        // and "hevc" alike and fails when a library file offers any other encoder beside it.
        const QString codec =
            ProfileStore::readJobSettings(store_.configIni(), name, 1, 1).VideoCodec;
        EXPECT_EQ((*lists)[VideoEncoderList].items, QStringList{codec});
        EXPECT_EQ((*lists)[AudioEncoderList].items, QStringList{QStringLiteral("aac")});
    }
}

} // namespace
