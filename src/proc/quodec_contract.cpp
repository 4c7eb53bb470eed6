#include "proc/quodec_contract.h"
#include "proc/tool_names.h"

#include "launch_token.h"
#include "records/conversion_error.h"
#include "records/time_text.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace {

const QString Token = QString::fromLatin1(LaunchToken);
const QChar Quote = QLatin1Char('"');

// Words by which a probe refuses the source.
const std::array<QString, 6> ProbeRefusalWords{
    QStringLiteral("Unknown"), QStringLiteral("no such file"), QStringLiteral("Incorrect"),
    QStringLiteral("no file"), QStringLiteral("Unable"),       QStringLiteral("Unsupported")};

// Words by which a conversion reports that it failed.
const std::array<QString, 7> ConvertFailureWords{
    QStringLiteral("Unknown"), QStringLiteral("Incorrect"), QStringLiteral("incorrect"),
    QStringLiteral("no file"), QStringLiteral("Unable"),    QStringLiteral("Could not"),
    QStringLiteral("Error")};

template <size_t N>
bool containsAny(const QString& text, const std::array<QString, N>& words) {
    for (const QString& word : words) {
        if (text.contains(word)) {
            return true;
        }
    }
    return false;
}

// Blanks and control characters off both ends, as the field reader always did.
QString trimmedField(const QString& field) {
    qsizetype from = 0;
    qsizetype to = field.size();
    while (from < to && field.at(from).unicode() <= ' ') {
        ++from;
    }
    while (to > from && field.at(to - 1).unicode() <= ' ') {
        --to;
    }
    return field.mid(from, to - from);
}

// The lines of a successful run that are told, never judged: the file as published, whose
// name may hold any word, and what of the input went along with it.
const QString OutputFilePrefix = QStringLiteral("Output file: ");
const QString CarriedPrefix = QStringLiteral("Carried: ");

// What a job run with -copy did with each stream; told, never judged either.
const QString StreamsPrefix = QStringLiteral("Streams: ");

QString withoutOutputFileLines(const QString& text) {
    if (!text.contains(OutputFilePrefix) && !text.contains(CarriedPrefix) &&
        !text.contains(StreamsPrefix)) {
        return text;
    }
    static const QRegularExpression line(
        QStringLiteral("(^|[\\r\\n])(?:Output file|Carried|Streams): [^\\r\\n]*"));
    QString rest = text;
    return rest.replace(line, QStringLiteral("\\1"));
}

// The rest of the last line that starts with `prefix`, up to its end; nothing without one.
std::optional<QString> lineAfter(const QString& text, const QString& prefix) {
    const qsizetype at = text.lastIndexOf(prefix);
    if (at < 0 ||
        (at > 0 && text.at(at - 1) != QLatin1Char('\n') && text.at(at - 1) != QLatin1Char('\r'))) {
        return std::nullopt;
    }
    const qsizetype from = at + prefix.size();
    qsizetype to = from;
    while (to < text.size() && text.at(to) != QLatin1Char('\n') &&
           text.at(to) != QLatin1Char('\r')) {
        ++to;
    }
    return text.mid(from, to - from);
}

} // namespace

QString AbsoluteSourcePath(const QString& sourcePath) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(sourcePath));
}

QString ProbeDummyPath(const QString& userDataDir) {
    QString path = userDataDir;
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    return path + QStringLiteral("inadd.wmv");
}

ToolCommand BuildProbeCommand(const QString& sourcePath, const QString& dummyPath) {
    const QString fullPath = AbsoluteSourcePath(sourcePath);
    ToolCommand command;
    command.program = ToolName::Transcoder;
    // The scratch file is nobody's to keep: it is published without waiting for the disk
    // (the text shows the design's command).
    command.arguments = QStringList{Token,
                                    QStringLiteral("-y"),
                                    QStringLiteral("-i"),
                                    fullPath,
                                    QStringLiteral("-t"),
                                    QStringLiteral("0.001"),
                                    QStringLiteral("-nosync"),
                                    dummyPath};
    command.text = ToolName::Transcoder + QLatin1Char(' ') + Token + QStringLiteral(" -y -i ") +
                   Quote + fullPath + Quote + QStringLiteral(" -t 0.001  ") + Quote + dummyPath +
                   Quote;
    return command;
}

ProbeReport ParseProbeOutput(const QString& whole) {
    // The scratch file's published name may hold any word.
    const QString output = withoutOutputFileLines(whole);
    ProbeReport report;
    if (output.isEmpty()) {
        return report;
    }

    // "Duration: 00:03:25.40": the time that starts 10 characters after the "D", with all its
    // hour digits past 99 hours. A source of unknown length ("Duration: N/A") keeps
    // "--:--:--", as a probe that printed nothing does.
    const qsizetype d = output.indexOf(QStringLiteral("Duration:"));
    if (d < 0) {
        report.verdict = ProbeVerdict::NoDuration;
        return report;
    }
    report.durationText = TimeTextAt(output, d + 10).value_or(report.durationText);

    if (report.durationText == QStringLiteral("00:00:00")) {
        report.verdict = ProbeVerdict::TooShort;
        return report;
    }
    if (containsAny(output, ProbeRefusalWords)) {
        report.verdict = ProbeVerdict::ErrorWord;
        return report;
    }

    // "Resolution:", one character, the width in 4 characters, one separator, the height in 4.
    const qsizetype q = output.indexOf(QStringLiteral("Resolution:"));
    if (q >= 0) {
        try {
            report.width = toInteger(trimmedField(output.mid(q + 12, 4)));
            report.height = toInteger(trimmedField(output.mid(q + 17, 4)));
        } catch (const ConversionError&) {
            report.verdict = ProbeVerdict::FrameSize;
            const qsizetype end = output.indexOf(QLatin1Char('\n'), q);
            report.resolutionText = output.mid(q, end < 0 ? -1 : end - q).trimmed();
            report.width = 0;
            report.height = 0;
        }
    }
    return report;
}

QString FailureCause(const QString& output) {
    const QStringList lines = withoutOutputFileLines(output).split(
        QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    QString line;
    for (auto it = lines.crbegin(); it != lines.crend() && line.isEmpty(); ++it) {
        if (containsAny(*it, ProbeRefusalWords) || containsAny(*it, ConvertFailureWords)) {
            line = it->trimmed();
        }
    }
    if (line.isEmpty()) {
        return {};
    }
    const auto has = [&line](const char* words) {
        return line.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    QString advice;
    if (has("disk is full") || has("no space left")) {
        advice = QStringLiteral("The disk is full: make room on it or choose another folder.");
    } else if (has("write to the folder")) {
        // The tool names the folder that failed and why: gone, read-only, not allowed.
        advice = QStringLiteral("The destination folder cannot be written: it is gone, "
                                "read-only or not yours. Choose another folder.");
    } else if (has("no such file")) {
        advice =
            QStringLiteral("The file is not there any more: it was moved, renamed or deleted.");
    } else if (has("output") && (has("permission denied") || has("read-only"))) {
        advice = QStringLiteral(
            "The destination folder cannot be written: choose another folder or allow writing.");
    } else if (has("permission denied")) {
        advice = QStringLiteral("The file cannot be read: you are not allowed to read it.");
    } else if (has(" is empty")) {
        advice = QStringLiteral("The file is empty.");
    } else if (has("not a video or audio file") || has("find a video or audio stream")) {
        advice = QStringLiteral("It is not a video file.");
    }
    return advice.isEmpty() ? line : advice + QLatin1Char('\n') + line;
}

QString ProgressFigureText(const QString& text) {
    const qsizetype timeAt = text.indexOf(QStringLiteral("time="));
    if (timeAt < 0) {
        return {};
    }
    const qsizetype bitrateAt = text.indexOf(QStringLiteral("bitrate"));
    // Without "bitrate", or with it before "time=" (the tick began with the tail of an
    // earlier line), the count comes out zero or less and there is no figure.
    const qsizetype count = bitrateAt < 0 ? -1 : bitrateAt - timeAt - 9;
    if (count <= 0) {
        return {};
    }
    return text.mid(timeAt + 5, count);
}

std::optional<int> ProgressSeconds(const QString& text) {
    const QString figure = ProgressFigureText(text);
    if (figure.isEmpty()) {
        return std::nullopt;
    }
    try {
        return toInteger(figure);
    } catch (const ConversionError&) {
        // A time printed in another form is passed over; the next line may read.
        return std::nullopt;
    }
}

bool ReportsSuccess(const QString& text) {
    return withoutOutputFileLines(text).contains(QStringLiteral("global"));
}

bool ReportsFailure(const QString& text) {
    return containsAny(withoutOutputFileLines(text), ConvertFailureWords);
}

QString FailureLine(const QString& text) {
    const QStringList lines =
        withoutOutputFileLines(text).split(QRegularExpression(QStringLiteral("[\\r\\n]")));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (containsAny(*line, ConvertFailureWords)) {
            return line->trimmed();
        }
    }
    return {};
}

std::optional<KeptPart> ReportsKeptPart(const QString& text) {
    static const QRegularExpression kept(
        QStringLiteral("the input ended at (\\d+:\\d\\d:\\d\\d) of (\\d+:\\d\\d:\\d\\d) \\(the "
                       "part converted is kept\\)"));
    const QRegularExpressionMatch match = kept.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return KeptPart{match.captured(1), match.captured(2)};
}

std::optional<QString> PublishedOutput(const QString& text) {
    const std::optional<QString> line = lineAfter(text, OutputFilePrefix);
    if (!line) {
        return std::nullopt;
    }
    // The tool escapes "%" and control bytes; the rest are the file name's own bytes.
    const QByteArray bytes = QByteArray::fromPercentEncoding(QFile::encodeName(*line));
    if (bytes.isEmpty() || !bytes.startsWith('/')) {
        return std::nullopt;
    }
    return QFile::decodeName(bytes);
}

std::optional<QString> CarriedInfo(const QString& text) {
    const std::optional<QString> line = lineAfter(text, CarriedPrefix);
    if (!line) {
        return std::nullopt;
    }
    const QString what = line->trimmed();
    if (what.isEmpty() || what == QStringLiteral("nothing")) {
        return QString();
    }
    return what;
}

std::optional<StreamsReport> ReportsStreams(const QString& text) {
    const qsizetype at = text.lastIndexOf(StreamsPrefix);
    if (at < 0 ||
        (at > 0 && text.at(at - 1) != QLatin1Char('\n') && text.at(at - 1) != QLatin1Char('\r'))) {
        return std::nullopt;
    }
    const qsizetype from = at + StreamsPrefix.size();
    qsizetype to = from;
    while (to < text.size() && text.at(to) != QLatin1Char('\n') &&
           text.at(to) != QLatin1Char('\r')) {
        ++to;
    }
    StreamsReport report;
    for (const QString& part : text.mid(from, to - from).split(QLatin1Char(';'))) {
        const QString item = part.trimmed();
        const qsizetype blank = item.indexOf(QLatin1Char(' '));
        if (blank < 0) {
            continue;
        }
        const QString kind = item.left(blank);
        const QString what = item.mid(blank + 1).trimmed();
        if (kind == QStringLiteral("picture")) {
            report.picture = what;
        } else if (kind == QStringLiteral("sound")) {
            report.sound = what;
        }
    }
    if (report.picture.isEmpty() && report.sound.isEmpty()) {
        return std::nullopt;
    }
    return report;
}

QString StreamsText(const StreamsReport& report) {
    QStringList parts;
    if (!report.picture.isEmpty()) {
        parts << QStringLiteral("picture ") + report.picture;
    }
    if (!report.sound.isEmpty()) {
        parts << QStringLiteral("sound ") + report.sound;
    }
    return parts.join(QStringLiteral(", "));
}
