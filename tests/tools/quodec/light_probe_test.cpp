// The light probe against the full one: for every file of a corpus of generated clips and the
// damaged and unusual FLV files the other tests make, what the light probe prints about the
// input is exactly what the full probe prints, or it leaves the file to the full probe.

#include "damaged_flv.h"
#include "light_probe.h"
#include "quodec_runner.h"
#include "test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace quodec_test;

namespace {

// The full probe's lines about its input: from "Input:" up to the output's lines.
QString inputLines(const QString& output) {
    const qsizetype from = output.indexOf(QStringLiteral("Input:"));
    // Without an "Input:" line the result is an empty string, which equals only an empty light
    // text, so a full probe that said nothing about its input can't pass for agreement with a real
    // answer.
    if (from < 0) {
        return {};
    }
    // The search begins at the input's lines, so output text printed earlier can't end the block
    // too soon, and the leading newline ties the match to the start of a line.
    const qsizetype to = output.indexOf(QStringLiteral("\nOutput:"), from);
    // The extra 1 keeps the newline that ends the last input line: with "Input:" at 100 and the
    // newline before "Output:" at 350, 251 characters are taken. A length of -1 takes everything
    // to the end when no output line follows.
    return output.mid(from, to < 0 ? -1 : to - from + 1);
}

// Builds one corpus of (file, must the light probe answer) pairs, first from generated clips and
// then from altered copies of one of them, and compares the two probes on each file the light one
// answers.
TEST(LightProbe, SaysWhatTheFullProbeSaysOrLeavesTheFileToIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };

    struct Clip {
        const char* name;
        fixtures::ClipShape shape;
        bool light; // a plain file: the light probe must answer
    };
    // Sets only size, rate and length; sound and codecs keep the defaults of ClipShape, and the
    // entries below change those where needed.
    const auto shape = [](int width, int height, int fps, double seconds) {
        fixtures::ClipShape clip;
        clip.width = width;
        clip.height = height;
        clip.fps = fps;
        clip.seconds = seconds;
        return clip;
    };
    // False does not demand a refusal: for such a file the light probe may answer or decline, but
    // an answer still has to match the full probe.
    std::vector<Clip> clips{{"plain.flv", {}, true},
                            {"small.flv", shape(160, 120, 10, 3), true},
                            {"odd.flv", shape(100, 76, 20, 2), true},
                            {"large.flv", shape(720, 480, 25, 1.5), true},
                            {"ntsc.flv", shape(320, 240, 30, 2), false},
                            {"long.flv", shape(64, 48, 10, 14), true}};
    // The shape is changed in place after the push, so each edit through back() must come before
    // the next push_back.
    clips.push_back({"picture.flv", {}, true});
    clips.back().shape.audio = false;
    clips.push_back({"sound.flv", {}, true});
    clips.back().shape.video = false;
    clips.push_back({"sound22.flv", shape(176, 144, 25, 2), true});
    clips.back().shape.audioRate = 22050;
    clips.push_back({"sound48.flv", {}, true});
    clips.back().shape.audioRate = 48000;
    clips.push_back({"h264.flv", {}, false});
    clips.back().shape.videoCodec = QStringLiteral("libx264");
    clips.back().shape.audioCodec = QStringLiteral("aac");
    for (const Clip& clip : clips) {
        ASSERT_TRUE(fixtures::makeClip(path(clip.name), clip.shape));
    }

    // The zoo: what recorders and cutters made of the plain clip.
    const QByteArray plain = testfiles::readAll(path("plain.flv"));
    using Change = std::function<QByteArray(const QByteArray&)>;
    using damaged_flv::Tag;
    // Each change is applied to the bytes of plain.flv afresh, so the damages do not add up from
    // one entry to the next.
    const std::vector<std::pair<const char*, Change>> zoo{
        {"jitter.flv",
         [](const QByteArray& f) {
             // Only sound tags (type 8) with an odd number move, by 3 ms; pictures keep their
             // times.
             return damaged_flv::retimed(f, [](const Tag& t) {
                 return t.milliseconds + (t.type == 8 && t.number % 2 == 1 ? 3 : 0);
             });
         }},
        {"late.flv",
         [](const QByteArray& f) {
             // Every tag moves by the same second, so sound and picture stay in step and only the
             // start of the file is late.
             return damaged_flv::retimed(f, [](const Tag& t) { return t.milliseconds + 1000; });
         }},
        {"stretched.flv",
         [](const QByteArray& f) {
             return damaged_flv::retimed(f, [](const Tag& t) { return t.milliseconds * 2; });
         }},
        {"no-key.flv",
         [](const QByteArray& f) {
             // Takes out the video tags (type 9) numbered 0 and 1, so the file no longer opens
             // with the picture the encoder began with.
             return damaged_flv::withoutTags(
                 f, [](const Tag& t) { return t.type == 9 && t.number < 2; });
         }},
        {"no-sound-head.flv",
         [](const QByteArray& f) {
             return damaged_flv::withoutTags(
                 f, [](const Tag& t) { return t.type == 8 && t.number < 3; });
         }},
        {"back-pointers.flv",
         [](const QByteArray& f) { return damaged_flv::backPointersOff(f, 4); }},
        {"codec-change.flv",
         [](const QByteArray& f) { return damaged_flv::videoCodecFrom(f, 4, 7); }},
        {"flipped1.flv", [](const QByteArray& f) { return damaged_flv::flippedBytes(f, 1, 40); }},
        {"flipped2.flv", [](const QByteArray& f) { return damaged_flv::flippedBytes(f, 2, 40); }},
        {"cut.flv", [](const QByteArray& f) { return f.left(f.size() * 2 / 3); }},
        {"cut-head.flv", [](const QByteArray& f) { return f.left(200); }},
        {"text.flv", [](const QByteArray&) { return QByteArray("this is not a video\n"); }},
        {"empty.flv", [](const QByteArray&) { return QByteArray(); }},
    };
    std::vector<std::pair<QString, bool>> corpus;
    for (const Clip& clip : clips) {
        corpus.emplace_back(path(clip.name), clip.light);
    }
    // All altered files are entered as false, since leaving them to the full probe is a correct
    // result. Their names differ from those of the clips, so none is overwritten.
    for (const auto& [name, change] : zoo) {
        testfiles::writeAll(path(name), change(plain));
        corpus.emplace_back(path(name), false);
    }

    const QString scratch = path("inadd.wmv");
    for (const auto& [source, mustBeLight] : corpus) {
        SCOPED_TRACE(source.toStdString());
        const std::optional<std::string> light = quodec::lightProbeText(source.toStdString());
        // Fails only when an answer was required and none came: silence on plain.flv is an error,
        // silence on cut.flv is not.
        EXPECT_TRUE(light || !mustBeLight) << "a plain file was left to the full probe";
        if (!light) {
            continue;
        }
        // All full probes write to the same scratch file, which is why the command carries -y.
        const fixtures::RunResult full =
            runQuodec({QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-t"),
                       QStringLiteral("0.001"), QStringLiteral("-nosync"), scratch});
        // The full probe must also succeed here, so a light answer for a file that the full probe
        // refuses fails the test.
        EXPECT_EQ(full.exitCode, 0) << full.output.toStdString();
        EXPECT_TRUE(failureWordsIn(full.output).isEmpty()) << full.output.toStdString();
        EXPECT_EQ(*light, inputLines(full.output).toStdString()) << full.output.toStdString();
    }
}

// Starts from one command that is answered, then spoils a single thing in each case, so a refusal
// can be put down to that one change.
TEST(LightProbe, AnswersOnlyTheProbeCommandWithAScratchFolderItCanWrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string source = dir.filePath(QStringLiteral("plain.flv")).toStdString();
    ASSERT_TRUE(fixtures::makeClip(QString::fromStdString(source)));
    const std::string scratch = dir.filePath(QStringLiteral("inadd.wmv")).toStdString();
    const std::string token = quodec_test::token().toStdString();
    // The cases below change entries by position: 0 is the token, 5 the length and 7 the scratch
    // path. Adding or moving an argument here means adjusting those indexes.
    const std::vector<std::string> probe{token, "-y",    "-i",      source,
                                         "-t",  "0.001", "-nosync", scratch};
    const std::optional<std::string> answer = quodec::lightProbeAnswer(probe);
    ASSERT_TRUE(answer);
    // rfind with position 0 matches only at the start, so the answer must begin with the probe
    // text but may go on after it.
    EXPECT_EQ(answer->rfind(*quodec::lightProbeText(source), 0), 0U);

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
    };
    std::vector<std::string> unwritable = probe;
    // The folder "missing" is never created, so the scratch file can't be written there.
    unwritable[7] = dir.filePath(QStringLiteral("missing/inadd.wmv")).toStdString();
    std::vector<std::string> conversion = probe;
    conversion[5] = "10";
    std::vector<std::string> untokened = probe;
    untokened[0] = "xyz";
    const std::vector<Case> cases{{"a scratch folder that is not there", unwritable},
                                  {"a conversion", conversion},
                                  {"no launch token", untokened},
                                  {"fewer arguments", {probe.begin(), probe.end() - 1}}};
    // The last case drops the scratch path, leaving seven arguments instead of eight.
    for (const Case& c : cases) {
        EXPECT_FALSE(quodec::lightProbeAnswer(c.arguments)) << c.what;
    }
}

} // namespace
