/*
 * Starts the built transcoder and the ffmpeg tools for the tests, turns their output into values
 * and makes small clips with known content. Runs of the transcoder get the launch token put in
 * front of the caller's options, and one variant also stamps each line with its arrival time. Text
 * helpers then pick fields out of the collected output, while file helpers examine the result
 * itself through probes, decoded frames or its raw boxes. Only constant word lists and patterns
 * live on between calls, so the helpers depend on no order.
 */
#include "quodec_runner.h"

#include "launch_token.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <utility>

namespace quodec_test {

namespace {

// The search is case-sensitive, which is why "Incorrect" and "incorrect" both appear.
const QStringList& callerFailureWords() {
    static const QStringList words = {
        QStringLiteral("Unknown"),   QStringLiteral("Unsupported"), QStringLiteral("no such file"),
        QStringLiteral("Incorrect"), QStringLiteral("incorrect"),   QStringLiteral("no file"),
        QStringLiteral("Unable"),    QStringLiteral("Could not"),   QStringLiteral("Error")};
    return words;
}

// Splits at the first '=', so a value may contain more of them. Lines without a key are skipped,
// and a repeated key keeps its last value.
QMap<QString, QString> keyValues(const QString& text) {
    QMap<QString, QString> values;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    return values;
}

} // namespace

QString token() {
    return QString::fromLatin1(LaunchToken);
}

fixtures::RunResult runQuodec(const QStringList& args, int timeoutMs) {
    return fixtures::run(fixtures::exeDir() + QStringLiteral("/Quodec"),
                         QStringList{token()} + args, timeoutMs);
}

TimedRun runQuodecTimed(const QStringList& args, int timeoutMs) {
    TimedRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    // Started before the process, so the times include its launch.
    clock.start();
    process.start(fixtures::exeDir() + QStringLiteral("/Quodec"), QStringList{token()} + args);
    if (!process.waitForStarted(10000)) {
        run.result.output = process.errorString();
        return run;
    }
    process.closeWriteChannel();
    // Holds the beginning of a line whose end has not arrived yet, from one read to the next.
    QByteArray pending;
    const auto take = [&] {
        const QByteArray chunk = process.readAll();
        run.result.output += QString::fromUtf8(chunk);
        pending += chunk;
        qsizetype end = 0;
        // The condition finds some line end, preferring a carriage return; the body then moves to
        // a line feed that comes earlier. For "a\nb\r" it first finds 3, then takes 1 and cuts off
        // "a". A "\r\n" pair yields an empty second piece, which is dropped.
        while ((end = pending.indexOf('\r')) >= 0 || (end = pending.indexOf('\n')) >= 0) {
            const qsizetype lf = pending.indexOf('\n');
            if (lf >= 0 && lf < end) {
                end = lf;
            }
            const QString text = QString::fromUtf8(pending.left(end)).trimmed();
            if (!text.isEmpty()) {
                run.lines.push_back({clock.elapsed(), text});
            }
            pending.remove(0, end + 1);
        }
    };
    // Waiting returns as soon as output arrives, and after 100 ms at the latest, so the time limit
    // is also checked during silence.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
        process.waitForReadyRead(100);
        take();
    }
    run.result.finished = process.state() == QProcess::NotRunning;
    if (!run.result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    // Fetches what came between the last read and the end. Text without a closing line end remains
    // in the output but makes no timed line.
    take();
    run.result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// The words come back in the order of the list, each at most once, however often the text has
// them.
QStringList failureWordsIn(const QString& text) {
    QStringList found;
    for (const QString& word : callerFailureWords()) {
        if (text.contains(word)) {
            found << word;
        }
    }
    return found;
}

// "Duration:" has nine characters and a space follows, hence 10. "Duration: 00:01:04.00" gives
// "00:01:04".
QString probeDurationText(const QString& output) {
    const auto at = output.indexOf(QStringLiteral("Duration:"));
    return at < 0 ? QString() : output.mid(at + 10, 8);
}

std::optional<std::pair<int, int>> probeResolution(const QString& output) {
    const auto at = output.indexOf(QStringLiteral("Resolution:"));
    if (at < 0) {
        return std::nullopt;
    }
    bool widthOk = false;
    bool heightOk = false;
    // Fixed columns: 12 skips "Resolution:" and a space, four characters hold the width, one
    // separates, and the height starts at 17. "Resolution:  160x120" gives 160 and 120; without
    // the padding the first field would be "160x" and the result empty.
    const int width = output.mid(at + 12, 4).trimmed().toInt(&widthOk);
    const int height = output.mid(at + 17, 4).trimmed().toInt(&heightOk);
    if (!widthOk || !heightOk) {
        return std::nullopt;
    }
    return std::make_pair(width, height);
}

// Takes only times with two decimals directly followed by " bitrate", so other uses of "time=" in
// the output are passed over.
std::vector<double> progressSeconds(const QString& output) {
    std::vector<double> seconds;
    static const QRegularExpression pattern(QStringLiteral("time=(\\d+\\.\\d\\d) bitrate"));
    auto it = pattern.globalMatch(output);
    while (it.hasNext()) {
        seconds.push_back(it.next().captured(1).toDouble());
    }
    return seconds;
}

std::optional<int> monitorSeconds(const QString& line) {
    const auto p = line.indexOf(QStringLiteral("time="));
    const auto q = line.indexOf(QStringLiteral("bitrate"));
    if (p < 0 || q < 0) {
        return std::nullopt;
    }
    // From after "time=" up to four characters before "bitrate" (1-based: q - p - 9 long).
    const auto count = (q + 1) - (p + 1) - 9;
    // For "time=12.34 bitrate" p is 0 and q is 11, so the count is 2 and "12" is read: the point
    // and the decimals are cut off. A count of zero or less means that there is no room for a
    // number, or that "bitrate" comes first.
    if (count <= 0) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = line.mid(p + 5, count).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QMap<QString, QString> streamInfo(const QString& path, const QString& stream,
                                  const QString& entries) {
    return keyValues(fixtures::probe(path, QStringLiteral("stream=") + entries, stream));
}

// A missing or unreadable duration becomes 0.0, which fails a comparison with a real length.
double formatDuration(const QString& path) {
    return keyValues(fixtures::probe(path, QStringLiteral("format=duration")))
        .value(QStringLiteral("duration"))
        .toDouble();
}

// The failed expectation marks the test but does not end it, so callers still need the returned
// value to stop. The -y lets a scratch file be written again.
bool ffmpeg(const QStringList& args) {
    const auto result = fixtures::run(
        QStringLiteral("ffmpeg"),
        QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + args,
        120000);
    EXPECT_EQ(result.exitCode, 0) << "ffmpeg " << args.join(QLatin1Char(' ')).toStdString() << "\n"
                                  << result.output.toStdString();
    return result.exitCode == 0;
}

// Brightness tells the time of a frame: 16 at the start, 66 after one second. It reaches the cap
// of 235 at (235 - 16) / 50 = 4.38 seconds, and later frames can no longer be told apart. The
// backslash keeps the comma from ending the filter.
bool makeRampClip(const QString& path, double seconds) {
    const QString duration = QString::number(seconds, 'f', 3);
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("color=c=black:s=160x120:r=25:d=%1,format=yuv420p,"
                                  "geq=lum='min(235\\,16+T*50)':cb=128:cr=128")
                       .arg(duration),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(duration),
                   QStringLiteral("-c:v"), QStringLiteral("flv1"), QStringLiteral("-q:v"),
                   QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                   path});
}

// The width fills both places marked %1, so the band spans the whole picture. The clip lasts one
// second and has no sound.
bool makeBandClip(const QString& path, int width, int height, int bandRows) {
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("color=c=black:s=%1x%2:r=25:d=1,drawbox=x=0:y=0:w=%1:h=%3:"
                                  "color=white:t=fill")
                       .arg(width)
                       .arg(height)
                       .arg(bandRows),
                   QStringLiteral("-c:v"), QStringLiteral("flv1"), QStringLiteral("-q:v"),
                   QStringLiteral("2"), path});
}

std::vector<double> rowLumas(const QString& path, double second, const QString& scratch) {
    const auto info = streamInfo(path, QStringLiteral("v:0"), QStringLiteral("width,height"));
    const int width = info.value(QStringLiteral("width")).toInt();
    const int height = info.value(QStringLiteral("height")).toInt();
    const QString gray = QDir(scratch).filePath(QStringLiteral("frame.gray"));
    // An unknown size stops here before any frame is decoded.
    if (width <= 0 || height <= 0 ||
        !ffmpeg({QStringLiteral("-ss"), QString::number(second, 'f', 3), QStringLiteral("-i"), path,
                 QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                 QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"),
                 gray})) {
        return {};
    }
    const QByteArray pixels = fileBytes(gray);
    // Gray raw video has one byte per pixel, so any other size means that the indexing below would
    // read the wrong pixels or run past the end.
    if (pixels.size() != qsizetype(width) * height) {
        ADD_FAILURE() << "gray frame of " << pixels.size() << " bytes for " << width << "x"
                      << height;
        return {};
    }
    std::vector<double> rows;
    for (int y = 0; y < height; ++y) {
        double sum = 0;
        for (int x = 0; x < width; ++x) {
            // Plain char may be signed; without the cast a bright 200 would count as -56.
            sum += static_cast<unsigned char>(pixels[y * width + x]);
        }
        rows.push_back(sum / width);
    }
    return rows;
}

// Rows outside the vector make at() throw, which includes any row of the empty result of a failed
// rowLumas. A count of zero gives 0.0.
double meanLuma(const std::vector<double>& rows, int first, int count) {
    double sum = 0;
    for (int y = first; y < first + count; ++y) {
        sum += rows.at(static_cast<std::size_t>(y));
    }
    return count > 0 ? sum / count : 0.0;
}

// Runs ffmpeg directly and not through the helper above, whose "-v error" would suppress the line
// the filter logs. No such line means no value.
std::optional<double> meanVolume(const QString& path) {
    const auto result =
        fixtures::run(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-hide_banner"), QStringLiteral("-i"), path,
                       QStringLiteral("-af"), QStringLiteral("volumedetect"), QStringLiteral("-f"),
                       QStringLiteral("null"), QStringLiteral("-")},
                      120000);
    static const QRegularExpression pattern(QStringLiteral("mean_volume: (-?[\\d.]+) dB"));
    const auto match = pattern.match(result.output);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toDouble();
}

// An unreadable file and an empty one give the same empty result.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

std::vector<Atom> topLevelAtoms(const QString& path) {
    const QByteArray data = fileBytes(path);
    std::vector<Atom> atoms;
    qint64 offset = 0;
    // A box starts with a big-endian 32-bit size, which counts the header too, and four bytes of
    // type. Bytes 00 00 00 20 mean 32, so the next box starts 32 further on.
    while (offset + 8 <= data.size()) {
        const auto byte = [&](qint64 i) {
            return static_cast<quint64>(static_cast<unsigned char>(data[i]));
        };
        qint64 size = static_cast<qint64>(byte(offset) << 24 | byte(offset + 1) << 16 |
                                          byte(offset + 2) << 8 | byte(offset + 3));
        // Size 1 says that the real size follows the type as 64 bits; size 0 says that the box
        // reaches to the end of the file.
        if (size == 1 && offset + 16 <= data.size()) {
            size = 0;
            for (int i = 0; i < 8; ++i) {
                size = size << 8 | static_cast<qint64>(byte(offset + 8 + i));
            }
        } else if (size == 0) {
            size = data.size() - offset;
        }
        // Smaller than its own header, a box cannot be valid, and a size of zero or below would
        // keep the loop from moving forward. The boxes found so far are returned.
        if (size < 8) {
            break;
        }
        atoms.push_back({data.mid(offset + 4, 4), offset, size});
        offset += size;
    }
    return atoms;
}

std::vector<Profile> builtInProfiles(const QString& iniPath) {
    std::vector<Profile> profiles;
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot read " << iniPath.toStdString();
        return profiles;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            profiles.push_back({line.mid(1, line.size() - 2), {}});
        } else if (!profiles.empty() && line.contains(QLatin1Char('=')) &&
                   !line.startsWith(QLatin1Char(';'))) {
            const auto equals = line.indexOf(QLatin1Char('='));
            profiles.back().keys.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    return profiles;
}

std::vector<Profile> ipodProfiles(const QString& iniPath) {
    std::vector<Profile> ipod;
    // The profiles belong to a temporary list that lives as long as the loop, so the matching ones
    // can be moved out of it.
    for (Profile& profile : builtInProfiles(iniPath)) {
        if (profile.keys.value(QStringLiteral("VideoCodec")) == QStringLiteral("mpeg4")) {
            ipod.push_back(std::move(profile));
        }
    }
    return ipod;
}

// The digits must stand at the very start; otherwise the result is empty.
QString kilobits(const QString& value) {
    static const QRegularExpression number(QStringLiteral("^(\\d+)"));
    return number.match(value).captured(1);
}

} // namespace quodec_test
