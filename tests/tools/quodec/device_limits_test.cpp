// The worst case for the device's limits: pictures of pure noise with white-noise sound, which
// no encoder can shrink, converted with every iPod profile at High video and audio quality
// with the options the application writes. Each output must be one the iPod plays, and the
// measured rates must stay within what it accepts (scripts/check-ipod).

#include "quodec_runner.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quodec_test;

namespace {

constexpr qint64 IpodAudioLimit = 160000;
constexpr qint64 IpodMpeg4Limit = 2500000;
const QString ClipLength = QStringLiteral("00:00:02");

struct Measured {
    QMap<QString, QString> video;
    QMap<QString, QString> audio;
};

class QuodecDeviceLimits : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        for (const char* size : {"640x480", "320x240"}) {
            ASSERT_TRUE(
                ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("nullsrc=s=%1:r=30:d=2,geq=random(1)*255:128:128")
                            .arg(QLatin1String(size)),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anoisesrc=d=2:c=white:a=1:r=44100"), QStringLiteral("-c:v"),
                        QStringLiteral("flv1"), QStringLiteral("-q:v"), QStringLiteral("2"),
                        QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                        QStringLiteral("-b:a"), QStringLiteral("192k"), QStringLiteral("-ac"),
                        QStringLiteral("2"), sourceFor(QLatin1String(size))}));
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString sourceFor(const QString& size) {
        return dir_->filePath(QStringLiteral("noise-%1.flv").arg(size));
    }

    // Converts with `profile` at High quality from the noisy source nearest its size (once per
    // distinct set of options) and returns what `ffprobe` reads of the output.
    static Measured convertAtHigh(const Profile& profile) {
        const QString size = profile.keys.value(QStringLiteral("VideoSize"));
        const QString source = sourceFor(size.section(QLatin1Char('*'), 0, 0).toInt() > 320
                                             ? QStringLiteral("640x480")
                                             : QStringLiteral("320x240"));
        const QStringList options{
            QStringLiteral("-vcodec"),
            profile.keys.value(QStringLiteral("VideoCodec")),
            QStringLiteral("-b"),
            kilobits(profile.keys.value(QStringLiteral("VBRH"))) + QLatin1Char('k'),
            QStringLiteral("-acodec"),
            profile.keys.value(QStringLiteral("AudioCodec")),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            QStringLiteral("-ar"),
            kilobits(profile.keys.value(QStringLiteral("ASR"))),
            QStringLiteral("-ab"),
            kilobits(profile.keys.value(QStringLiteral("ABRH"))) + QLatin1Char('k'),
            QStringLiteral("-qscale"),
            QStringLiteral("6"),
            QStringLiteral("-threads"),
            QStringLiteral("3"),
            QStringLiteral("-s"),
            size,
            QStringLiteral("-vol"),
            QStringLiteral("100")};
        const QString key = source + QLatin1Char(' ') + options.join(QLatin1Char(' '));
        if (measured_.contains(key)) {
            return measured_.value(key);
        }
        const QString output = dir_->filePath(QStringLiteral("out%1.mp4").arg(measured_.size()));
        const auto result = runQuodec(
            QStringList{QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-ss"),
                        QStringLiteral("00:00:00"), QStringLiteral("-t"), ClipLength} +
            options + QStringList{output});
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        const auto check = fixtures::run(QStringLiteral("python3"),
                                         {QStringLiteral(MOVARO_CHECK_IPOD), output}, 60000);
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        Measured measured;
        measured.video = streamInfo(output, QStringLiteral("v:0"),
                                    QStringLiteral("codec_name,profile,width,height,"
                                                   "has_b_frames,bit_rate"));
        measured.audio = streamInfo(output, QStringLiteral("a:0"),
                                    QStringLiteral("codec_name,profile,sample_rate,channels,"
                                                   "bit_rate"));
        measured_.insert(key, measured);
        QFile::remove(output);
        return measured;
    }

    static QTemporaryDir* dir_;
    static QMap<QString, Measured> measured_;
};

QTemporaryDir* QuodecDeviceLimits::dir_ = nullptr;
QMap<QString, Measured> QuodecDeviceLimits::measured_;

// The streams an iPod plays: MPEG-4 Simple Profile without B-frames up to 640x480, AAC-LC
// stereo at 48 kHz at most.
void expectIpodStreams(const Measured& out) {
    EXPECT_EQ(out.video.value(QStringLiteral("codec_name")), QStringLiteral("mpeg4"));
    EXPECT_EQ(out.video.value(QStringLiteral("profile")), QStringLiteral("Simple Profile"));
    EXPECT_EQ(out.video.value(QStringLiteral("has_b_frames")), QStringLiteral("0"));
    EXPECT_LE(out.video.value(QStringLiteral("width")).toInt(), 640);
    EXPECT_LE(out.video.value(QStringLiteral("height")).toInt(), 480);
    EXPECT_EQ(out.audio.value(QStringLiteral("codec_name")), QStringLiteral("aac"));
    EXPECT_EQ(out.audio.value(QStringLiteral("profile")), QStringLiteral("LC"));
    EXPECT_LE(out.audio.value(QStringLiteral("sample_rate")).toInt(), 48000);
    EXPECT_LE(out.audio.value(QStringLiteral("channels")).toInt(), 2);
}

} // namespace

TEST_F(QuodecDeviceLimits, SoundOfEveryProfileStaysWithinItsRateOnNoise) {
    const auto profiles = ipodProfiles(QStringLiteral(MOVARO_CONFIG_INI));
    ASSERT_EQ(profiles.size(), 12u);
    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.name.toStdString());
        const Measured out = convertAtHigh(profile);
        expectIpodStreams(out);
        const qint64 asked =
            kilobits(profile.keys.value(QStringLiteral("ABRH"))).toLongLong() * 1000;
        const qint64 audioRate = out.audio.value(QStringLiteral("bit_rate")).toLongLong();
        EXPECT_GT(audioRate, 0);
        EXPECT_LE(audioRate, asked);
        EXPECT_LE(audioRate, IpodAudioLimit);
    }
}

// Ten seconds of full-band noise (PCM in the FLV, so no earlier encoder has cut the highs) as a
// sound-only job: long enough for the AAC encoder's overshoot of its aim to show.
TEST_F(QuodecDeviceLimits, SoundAloneStaysWithinTheDeviceRateOnFullBandNoise) {
    const QString source = dir_->filePath(QStringLiteral("hiss.flv"));
    const QString output = dir_->filePath(QStringLiteral("hiss.m4a"));
    ASSERT_TRUE(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anoisesrc=d=10:c=white:a=1:r=44100"), QStringLiteral("-ac"),
                        QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                        QStringLiteral("-f"), QStringLiteral("flv"), source}));
    const auto result =
        runQuodec({QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-acodec"),
                   QStringLiteral("libfaac"), QStringLiteral("-ac"), QStringLiteral("2"),
                   QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-ab"),
                   QStringLiteral("160k"), output});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const qint64 audioRate = streamInfo(output, QStringLiteral("a:0"), QStringLiteral("bit_rate"))
                                 .value(QStringLiteral("bit_rate"))
                                 .toLongLong();
    EXPECT_GT(audioRate, IpodAudioLimit * 9 / 10);
    EXPECT_LE(audioRate, IpodAudioLimit);
}

// The MPEG-4 encoder's coarsest quantiser still spends about 20 Mbit/s on 640x480 noise: the
// pictures it cannot afford repeat the one before.
TEST_F(QuodecDeviceLimits, PictureOfEveryProfileStaysWithinTheDeviceRateOnNoise) {
    for (const Profile& profile : ipodProfiles(QStringLiteral(MOVARO_CONFIG_INI))) {
        SCOPED_TRACE(profile.name.toStdString());
        const qint64 videoRate =
            convertAtHigh(profile).video.value(QStringLiteral("bit_rate")).toLongLong();
        EXPECT_GT(videoRate, 0);
        EXPECT_LE(videoRate, IpodMpeg4Limit);
    }
}
