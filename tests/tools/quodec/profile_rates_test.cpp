// Every iPod profile at each of its three quality levels, converted from a 4:3 FLV1 and a
// 16:9 H.264 source with the options the application writes: the video bit rate that `ffprobe`
// measures stays at most 2% over the rate asked for, and MPEG-4 never goes over the 2.5 Mbit/s
// the iPods accept. The clips are short but busy, so the encoder has to hold its rate back.

#include "quodec_runner.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quodec_test;

namespace {

// Allows for small overshoot: at 768 kbit/s asked, up to 783360 bit/s passes.
constexpr double Tolerance = 1.02;
// In bits per second, with no tolerance added. At 2500 kbit/s asked, the 2% alone would let
// 2550000 through; this limit still stops at 2500000.
constexpr qint64 IpodMpeg4Limit = 2500000;
const QString ClipLength = QStringLiteral("00:00:03");

// Both tests share the two sources and the table of measured rates, so a setting already converted
// is not converted again.
class QuodecProfileRates : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        // The low CRF here and the low quantiser for the FLV1 clip keep the sources rich in
        // detail, so that the conversions have something to hold back.
        ASSERT_TRUE(makeSource(QStringLiteral("wide.flv"), QStringLiteral("640x360"),
                               {QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                QStringLiteral("-crf"), QStringLiteral("18")}));
        ASSERT_TRUE(makeSource(QStringLiteral("square.flv"), QStringLiteral("640x480"),
                               {QStringLiteral("-c:v"), QStringLiteral("flv1"),
                                QStringLiteral("-q:v"), QStringLiteral("2")}));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString path(const QString& name) { return dir_->filePath(name); }

    // The video options stand after both generated inputs, so ffmpeg applies them to the output
    // file and not to the test picture or the tone.
    static bool makeSource(const QString& name, const QString& size, const QStringList& video) {
        return ffmpeg(
            QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=%1:rate=25:duration=3").arg(size),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=sample_rate=44100:duration=3")} +
            video +
            QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                        QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), path(name)});
    }

    // Converts (once per distinct video setting) and returns the measured video bit rate.
    static qint64 measuredRate(const QString& source, const QString& codec, const QString& rate,
                               const QString& size, const QStringList& audio) {
        // The audio options are left out of the key: calls that differ only in sound get the first
        // measurement, which is enough because only the video stream is measured.
        const QString key =
            source + QLatin1Char(' ') + codec + QLatin1Char(' ') + rate + QLatin1Char(' ') + size;
        if (measured_.contains(key)) {
            return measured_.value(key);
        }
        // Each conversion adds one entry to the table, so its size gives a new number every time.
        const QString output = path(QStringLiteral("out%1.mp4").arg(measured_.size()));
        const auto result = runQuodec(
            QStringList{QStringLiteral("-y"), QStringLiteral("-i"), path(source),
                        QStringLiteral("-ss"), QStringLiteral("00:00:00"), QStringLiteral("-t"),
                        ClipLength, QStringLiteral("-vcodec"), codec, QStringLiteral("-b"),
                        rate + QLatin1Char('k')} +
            audio +
            QStringList{QStringLiteral("-qscale"), QStringLiteral("6"), QStringLiteral("-threads"),
                        QStringLiteral("3"), QStringLiteral("-s"), size, QStringLiteral("-vol"),
                        QStringLiteral("100"), output});
        // A failed conversion doesn't stop here. The missing bit rate then turns into 0, which the
        // callers reject, and 0 is stored as well, so the same setting isn't tried again.
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        const qint64 bitRate = streamInfo(output, QStringLiteral("v:0"), QStringLiteral("bit_rate"))
                                   .value(QStringLiteral("bit_rate"))
                                   .toLongLong();
        measured_.insert(key, bitRate);
        // Only the number is needed later, so the folder doesn't fill up with converted clips.
        QFile::remove(output);
        return bitRate;
    }

    static QTemporaryDir* dir_;
    static QMap<QString, qint64> measured_;
};

QTemporaryDir* QuodecProfileRates::dir_ = nullptr;
QMap<QString, qint64> QuodecProfileRates::measured_;

} // namespace

TEST_F(QuodecProfileRates, EveryBuiltInProfileAndLevelKeepsItsVideoRate) {
    const auto profiles = ipodProfiles(QStringLiteral(MOVARO_CONFIG_INI));
    // Guards against a settings file that is read only in part, where the loop would pass while
    // testing too little.
    ASSERT_EQ(profiles.size(), 12u);
    // Twelve profiles, three levels and two sources make 72 checks, with fewer conversions
    // wherever profiles share codec, rate and size.
    for (const Profile& profile : profiles) {
        const QString codec = profile.keys.value(QStringLiteral("VideoCodec"));
        const QString size = profile.keys.value(QStringLiteral("VideoSize"));
        ASSERT_FALSE(codec.isEmpty()) << profile.name.toStdString();
        // The letter completes the key names, so H reads VBRH for the picture and ABRH for the
        // sound.
        for (const char* level : {"H", "N", "L"}) {
            const QString rate = kilobits(profile.keys.value(QStringLiteral("VBR") + level));
            const QStringList audio{QStringLiteral("-acodec"),
                                    profile.keys.value(QStringLiteral("AudioCodec")),
                                    QStringLiteral("-ac"),
                                    QStringLiteral("2"),
                                    QStringLiteral("-ar"),
                                    kilobits(profile.keys.value(QStringLiteral("ASR"))),
                                    QStringLiteral("-ab"),
                                    kilobits(profile.keys.value(QStringLiteral("ABR") + level)) +
                                        QLatin1Char('k')};
            // An empty rate would become 0 below and give a misleading failure, so the missing key
            // is reported first.
            ASSERT_FALSE(rate.isEmpty()) << profile.name.toStdString() << " " << level;
            // A kilobit is 1000 bits here, matching the k that measuredRate appends to the same
            // text.
            const qint64 asked = rate.toLongLong() * 1000;
            for (const QString& source :
                 {QStringLiteral("square.flv"), QStringLiteral("wide.flv")}) {
                SCOPED_TRACE(profile.name.toStdString() + " VBR" + level + " from " +
                             source.toStdString());
                const qint64 bitRate = measuredRate(source, codec, rate, size, audio);
                // A failed measurement is 0 and would pass both upper limits, so it is ruled out
                // first.
                EXPECT_GT(bitRate, 0);
                EXPECT_LE(bitRate, asked * Tolerance) << "asked " << asked;
                if (codec == QStringLiteral("mpeg4")) {
                    EXPECT_LE(bitRate, IpodMpeg4Limit);
                }
            }
        }
    }
}

TEST_F(QuodecProfileRates, H264KeepsTheRateAskedFor) {
    const QStringList audio{QStringLiteral("-acodec"), QStringLiteral("libfaac")};
    // Fixed rates, independent of the settings file, from a tight 256 kbit/s to 1500 at the larger
    // size, where up to 1530000 bit/s passes. A combination the profile test already measured
    // comes from the table.
    for (const auto& [rate, size] :
         {std::pair{QStringLiteral("256"), QStringLiteral("320*240")},
          std::pair{QStringLiteral("768"), QStringLiteral("320*240")},
          std::pair{QStringLiteral("1500"), QStringLiteral("640*480")}}) {
        for (const QString& source : {QStringLiteral("square.flv"), QStringLiteral("wide.flv")}) {
            SCOPED_TRACE(
                (rate + QLatin1Char(' ') + size + QLatin1Char(' ') + source).toStdString());
            const qint64 bitRate =
                measuredRate(source, QStringLiteral("libx264"), rate, size, audio);
            EXPECT_GT(bitRate, 0);
            EXPECT_LE(bitRate, rate.toLongLong() * 1000 * Tolerance);
        }
    }
}
