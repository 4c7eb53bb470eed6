#include "convert/convert_command.h"

#include "convert/range_length.h"
#include "convert/rounding.h"
#include "dest/output_path.h"
#include "launch_token.h"
#include "proc/quodec_contract.h"
#include "proc/tool_names.h"
#include "profiles/bit_rate.h"
#include "profiles/resolution_text.h"
#include "records/conversion_error.h"
#include "records/job_list_model.h"
#include "records/sound_only.h"
#include "records/start_record.h"
#include "records/time_text.h"

#include <QStringList>

#include <limits>
#include <optional>
#include <utility>

namespace {

// 16/9 and 4/3 as the extended-precision constants the ratios are compared with.
constexpr long double WideRatio = 1.7777777777777777778L;
constexpr long double StandardRatio = 1.3333333333333333334L;

// The command as text and as arguments, built side by side so that they never disagree.
struct Composer {
    QString text;
    QStringList arguments;

    void add(const QString& textPiece, const QStringList& argumentPieces) {
        text += textPiece;
        arguments += argumentPieces;
    }
};

QString decimal(long long value) {
    return QString::number(value);
}

// The number of a bit rate or sample rate: the text before the one blank that precedes the
// unit. Nothing when the unit is missing.
std::optional<QString> numberBefore(const QString& field, const QString& unit) {
    const qsizetype unitAt = field.indexOf(unit);
    if (unitAt < 0) {
        return std::nullopt;
    }
    return field.left(qMax<qsizetype>(0, unitAt - 1));
}

// The number of a bit rate for the command line; nothing without the unit (the encoder's own
// rate then). A rate that cannot be read refuses the job rather than guess a wrong one.
std::optional<QString> kbpsNumber(const QString& field, const QString& what) {
    if (!field.contains(QStringLiteral("kbps"))) {
        return std::nullopt;
    }
    try {
        return QString::number(bitRateNumber(field));
    } catch (const ConversionError&) {
        throw ConvertCommandError(
            QStringLiteral("its %1 bit rate \"%2\" is not a whole number of kbps")
                .arg(what, field));
    }
}

// The worst constant quality the encoders take.
constexpr int MaxQualityFigure = 51;

// The encoder of a profile codec that asks for the general MP4 form rather than the iPod's.
std::optional<QString> modernEncoderOf(const QString& videoCodec) {
    if (videoCodec == QStringLiteral("avc")) {
        return QStringLiteral("libx264");
    }
    if (videoCodec == QStringLiteral("hevc")) {
        return QStringLiteral("libx265");
    }
    return std::nullopt;
}

// "WxH" of a frame size that is a box to shrink into ("<=1280*720"); nothing for any other.
// A box that is not two whole numbers throws ConversionError, as any other size does.
std::optional<QString> fitBoxOf(const QString& videoSize) {
    if (!videoSize.startsWith(FitBoxPrefix)) {
        return std::nullopt;
    }
    const QString box = videoSize.mid(FitBoxPrefix.size());
    const qsizetype at = box.indexOf(QLatin1Char('*')) >= 0 ? box.indexOf(QLatin1Char('*'))
                                                            : box.indexOf(QLatin1Char('x'));
    const long long width = toInteger(at < 0 ? box : box.left(at));
    const long long height = toInteger(at < 0 ? QString() : box.mid(at + 1));
    if (width <= 0 || height <= 0) {
        throw ConvertCommandError(QStringLiteral("the frame box %1 is empty").arg(videoSize));
    }
    return decimal(width) + QLatin1Char('x') + decimal(height);
}

// The names of the AAC encoder that the tool knows, the profiles' own first.
const QStringList AacNames = {QStringLiteral("libfaac"), QStringLiteral("faac"),
                              QStringLiteral("aac")};

// n + 1 when n is odd and positive: the encoders want even frame sizes and bars.
long long even(long long n) {
    return (n > 0 && n % 2 != 0) ? n + 1 : n;
}

long long half(long long n) {
    return n / 2;
}

// nearest(numerator / denominator) in extended precision, halves to even.
long long nearestQuotient(long long numerator, long long denominator) {
    const long double value =
        RoundHalfEven(static_cast<long double>(numerator) / static_cast<long double>(denominator));
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())) {
        throw ConvertCommandError(QStringLiteral("the frame size is out of range"));
    }
    return static_cast<long long>(value);
}

// Pixels cut at one edge: an empty crop text cuts nothing.
long long cropPixels(const QString& crop) {
    return crop.isEmpty() ? 0 : toInteger(crop);
}

struct FrameSize {
    QString videoSize; // the record's VideoSize after the split
    QString widthText;
    QString heightText;
    QString text;
    QStringList arguments;
};

void addBars(FrameSize& frame, const QString& first, const QString& second, long long firstPad,
             long long secondPad) {
    const QString firstText = decimal(firstPad);
    const QString secondText = decimal(secondPad);
    frame.text += QStringLiteral("  -%1 %2  -%3 %4").arg(first, firstText, second, secondText);
    frame.arguments << QLatin1Char('-') + first << firstText << QLatin1Char('-') + second
                    << secondText;
}

// Bars of `pad` each, unless the picture and two of them would not make the target side
// exactly (even() rounds a bar up): players refuse a frame two pixels too large. The bars
// then share what the picture leaves, the first starting on an even line.
void addFittedBars(FrameSize& frame, const QString& first, const QString& second, long long target,
                   long long picture, long long pad) {
    const long long rest = target - picture;
    if (rest < 0 || picture + 2 * pad == target) {
        addBars(frame, first, second, pad, pad);
        return;
    }
    const long long firstPad = half(rest) - half(rest) % 2;
    addBars(frame, first, second, firstPad, rest - firstPad);
}

// Frame size and pad bars of the zoom mode: the target size is fitted with bars so that the
// picture keeps the proportions the mode asks for.
FrameSize frameSize(const TStartRecord& record) {
    FrameSize frame;
    frame.videoSize = record.VideoSize;
    const QString& videoSize = record.VideoSize;
    const bool starred = videoSize.contains(QLatin1Char('*'));
    if (starred || videoSize.contains(QLatin1Char('x'))) {
        const qsizetype at = videoSize.indexOf(starred ? QLatin1Char('*') : QLatin1Char('x'));
        frame.widthText = videoSize.left(at);
        frame.heightText = videoSize.mid(at + 1);
    } else {
        frame.widthText = decimal(record.Width);
        frame.heightText = decimal(record.Height);
        frame.videoSize = frame.widthText + QLatin1Char('x') + frame.heightText;
    }
    const long long targetWidth = toInteger(frame.widthText);
    const long long targetHeight = toInteger(frame.heightText);

    const int mode = record.ZoomMode;
    if (mode == 0) {
        if (starred) {
            frame.text = QStringLiteral("  -s ") + videoSize;
            frame.arguments << QStringLiteral("-s") << videoSize;
        }
        return frame;
    }
    if (mode < 0 || mode > 3) {
        return frame;
    }
    if (targetHeight == 0) {
        throw ConvertCommandError(
            QStringLiteral("the frame size %1 has a height of 0").arg(videoSize));
    }
    if (mode == 1 && (record.Width == 0 || record.Height == 0)) {
        throw ConvertCommandError(
            QStringLiteral("the source's frame size is unknown (%1x%2), so its proportions "
                           "cannot be kept")
                .arg(record.Width)
                .arg(record.Height));
    }
    // The picture that is kept is what remains of the source after the crop; fitting the
    // uncropped proportions would stretch it.
    long long keptWidth = record.Width;
    long long keptHeight = record.Height;
    if (mode == 1) {
        keptWidth -= cropPixels(record.CropLeft) + cropPixels(record.CropRight);
        keptHeight -= cropPixels(record.CropTop) + cropPixels(record.CropBottom);
        if (keptWidth <= 0 || keptHeight <= 0) {
            throw ConvertCommandError(QStringLiteral("the crop leaves nothing of the %1x%2 picture")
                                          .arg(record.Width)
                                          .arg(record.Height));
        }
    }

    const long double ratio =
        static_cast<long double>(targetWidth) / static_cast<long double>(targetHeight);
    const long double wanted =
        mode == 1   ? static_cast<long double>(keptWidth) / static_cast<long double>(keptHeight)
        : mode == 2 ? WideRatio
                    : StandardRatio;
    // Height over width of the wanted picture, as integer factors: the kept picture's own,
    // 9/16, 3/4.
    const long long across = mode == 1 ? keptWidth : mode == 2 ? 16 : 4;
    const long long down = mode == 1 ? keptHeight : mode == 2 ? 9 : 3;

    if (ratio < wanted) {
        // Narrower than wanted: full width, bars above and below.
        const long long newHeight = even(nearestQuotient(targetWidth * down, across));
        const long long gap = half(targetHeight - newHeight);
        // Modes 2 and 3 keep an odd top and bottom bar as it comes.
        addFittedBars(frame, QStringLiteral("padtop"), QStringLiteral("padbottom"), targetHeight,
                      newHeight, mode == 1 ? even(gap) : gap);
        frame.heightText = decimal(newHeight);
    } else if (ratio > wanted) {
        // Wider than wanted: full height, bars left and right.
        const long long newWidth = even(nearestQuotient(targetHeight * across, down));
        addFittedBars(frame, QStringLiteral("padleft"), QStringLiteral("padright"), targetWidth,
                      newWidth, even(half(targetWidth - newWidth)));
        frame.widthText = decimal(newWidth);
    }
    const QString size = frame.widthText + QLatin1Char('*') + frame.heightText;
    frame.text += QStringLiteral("  -s ") + size;
    frame.arguments << QStringLiteral("-s") << size;
    return frame;
}

} // namespace

ConvertCommandError::ConvertCommandError(const QString& reason)
    : std::runtime_error(reason.toStdString())
    , reason_(reason) {}

ToolCommand BuildConvertCommand(TStartRecord& record, const FileExistsTest& exists) {
    const QString token = QString::fromLatin1(LaunchToken);
    const QChar quote = QLatin1Char('"');
    const QString videoCodec = record.VideoCodec;
    // A source of sound only becomes music for the iPod: its sound alone, in AAC.
    const bool soundOnly = isSoundOnly(record);
    const QString audioCodec = soundOnly && !AacNames.contains(record.AudioCodec.text())
                                   ? AacNames.first()
                                   : record.AudioCodec.text();
    Composer c;

    // The text keeps its "-y"s; the arguments carry the publication rule instead (below), so
    // that a file that appears under the output's name while the job runs is never replaced.
    c.add(ToolName::Transcoder + QLatin1Char(' ') + token + QStringLiteral(" -y -i "),
          {token, QStringLiteral("-i")});
    c.add(quote + record.SourcePath + quote, {record.SourcePath});
    c.add(QStringLiteral("  -ss  ") + record.StartTime, {QStringLiteral("-ss"), record.StartTime});
    const QString duration = TranscodeLengthText(record);
    c.add(QStringLiteral("  -t  ") + duration, {QStringLiteral("-t"), duration});

    const std::optional<QString> modernEncoder = modernEncoderOf(videoCodec);
    if (soundOnly) {
        // No picture options: the tool makes no picture of a source that has none.
    } else if (modernEncoder) {
        // The general MP4 form: the tool's High profile and H.265 settings, not the iPod's.
        c.add(QStringLiteral("  -f mp4  -vcodec  ") + *modernEncoder,
              {QStringLiteral("-f"), QStringLiteral("mp4"), QStringLiteral("-vcodec"),
               *modernEncoder});
    } else if (videoCodec == QStringLiteral("h264")) {
        c.add(QStringLiteral(" -vcodec libx264  -y"),
              {QStringLiteral("-vcodec"), QStringLiteral("libx264")});
    } else {
        c.add(QStringLiteral("  -vcodec  ") + videoCodec, {QStringLiteral("-vcodec"), videoCodec});
    }

    const std::optional<int> quality = qualityRateNumber(record.VBR);
    if (const auto number = kbpsNumber(record.VBR, QStringLiteral("video")); number && !soundOnly) {
        c.add(QStringLiteral("  -b ") + *number + QLatin1Char('k'),
              {QStringLiteral("-b"), *number + QLatin1Char('k')});
    } else if (quality && !soundOnly) {
        if (*quality > MaxQualityFigure) {
            throw ConvertCommandError(
                QStringLiteral("its quality \"%1\" is not a figure from 0 to %2")
                    .arg(record.VBR.text())
                    .arg(MaxQualityFigure));
        }
        const QString figure = decimal(*quality);
        c.add(QStringLiteral("  -crf ") + figure, {QStringLiteral("-crf"), figure});
    }
    if (record.VFR.text() != QStringLiteral("Auto") && !soundOnly) {
        c.add(QStringLiteral("  -r  ") + record.VFR.text(), {QStringLiteral("-r"), record.VFR});
    }

    const QString audioName =
        audioCodec == QStringLiteral("wma") ? QStringLiteral("wmav2") : audioCodec;
    c.add((audioCodec == QStringLiteral("wma") ? QStringLiteral(" -acodec  ")
                                               : QStringLiteral("  -acodec  ")) +
              audioName,
          {QStringLiteral("-acodec"), audioName});

    const QString channels = record.AC.text().left(1);
    c.add(QStringLiteral("  -ac  ") + channels, {QStringLiteral("-ac"), channels});

    if (const auto rate = numberBefore(record.ASR, QStringLiteral("Hz"));
        rate && !rate->isEmpty()) {
        c.add(QStringLiteral("  -ar  ") + *rate, {QStringLiteral("-ar"), *rate});
    }
    if (const auto number = kbpsNumber(record.ABR, QStringLiteral("audio"))) {
        if (quality && (modernEncoder || videoCodec == QStringLiteral("h264"))) {
            // A fixed quantiser would fight the constant quality the H.264 and H.265 encoders
            // are asked for; the others know no constant quality and keep it.
            c.add(QStringLiteral(" -ab ") + *number + QLatin1Char('k'),
                  {QStringLiteral("-ab"), *number + QLatin1Char('k')});
        } else {
            c.add(QStringLiteral(" -ab ") + *number + QStringLiteral("k  -qscale 6"),
                  {QStringLiteral("-ab"), *number + QLatin1Char('k'), QStringLiteral("-qscale"),
                   QStringLiteral("6")});
        }
    }
    if (videoCodec != QStringLiteral("wmv2")) {
        c.add(QStringLiteral(" -threads 3"), {QStringLiteral("-threads"), QStringLiteral("3")});
    }

    FrameSize frame;
    frame.videoSize = record.VideoSize;
    const std::optional<QString> box = soundOnly ? std::nullopt : fitBoxOf(record.VideoSize);
    if (box) {
        // A box keeps the source's own proportions: no bars, whatever the zoom mode.
        c.add(QStringLiteral("  -fit ") + *box, {QStringLiteral("-fit"), *box});
    } else if (!soundOnly) {
        frame = frameSize(record);
        c.add(frame.text, frame.arguments);
    }

    if (videoCodec == QStringLiteral("xvid") && !soundOnly) {
        const QString aspect = frame.widthText + QLatin1Char(':') + frame.heightText;
        c.add(QStringLiteral("  -aspect  ") + aspect, {QStringLiteral("-aspect"), aspect});
    }

    const std::pair<const char*, const FixedText<5>*> crops[] = {
        {"croptop", &record.CropTop},
        {"cropleft", &record.CropLeft},
        {"cropright", &record.CropRight},
        {"cropbottom", &record.CropBottom}};
    for (const auto& [option, value] : crops) {
        if (!value->isEmpty() && !soundOnly) {
            const QString name = QLatin1Char('-') + QLatin1String(option);
            c.add(QStringLiteral("  ") + name + QStringLiteral("  ") + value->text(),
                  {name, value->text()});
        }
    }

    const QString volume = decimal(record.VolumePercent);
    c.add(QStringLiteral("   -vol  ") + volume, {QStringLiteral("-vol"), volume});

    // The cover, like the publication rule, is in the arguments only. The user's snapshot is
    // passed as it is: a file gone by now leaves the tool to take a picture of the source.
    if (!soundOnly && !record.Cover) {
        c.arguments << QStringLiteral("-nocover");
    } else if (!soundOnly && !record.CoverPicture.isEmpty()) {
        c.arguments << QStringLiteral("-cover") << record.CoverPicture;
    }

    // A file the user agreed to replace is no clash: the transcoder replaces it once the new
    // file is whole. Any other name taken by then gets the next "-1" name, from the tool.
    const bool replacing =
        !record.ReplacePath.isEmpty() && record.ReplacePath == record.OutputPath.text();
    const FileExistsTest taken = [&](const QString& path) {
        return exists(path) && !(replacing && path == record.ReplacePath);
    };
    QString lastTried;
    const std::optional<QString> free =
        clashFreeOutputPath(record.OutputPath, record.OutputExt, taken, &lastTried);
    if (!free) {
        throw ConvertCommandError(QStringLiteral("no free output name next to %1").arg(lastTried));
    }
    const QString outputPath = *free;
    // Not in the text, which keeps the classic form: streams that already fit may be copied.
    if (record.CopyAllowed) {
        c.arguments << QStringLiteral("-copy");
    }
    if (replacing && outputPath == record.ReplacePath) {
        c.arguments << QStringLiteral("-y");
    } else {
        c.arguments << QStringLiteral("-clash") << QStringLiteral("number");
    }
    c.add(QStringLiteral("   ") + quote + outputPath + quote, {outputPath});

    // Nothing above can fail any more: the record takes the new values.
    record.VideoSize = frame.videoSize;
    record.OutputPath = outputPath;

    ToolCommand command;
    command.program = ToolName::Transcoder;
    command.arguments = c.arguments;
    command.text = c.text;
    return command;
}

ToolCommand BuildConvertCommand(JobListModel& model, int row, const FileExistsTest& exists) {
    TStartRecord& record = model.record(row);
    const QString before = record.OutputPath;
    if (!record.ReplacePath.isEmpty() && pathReservedByJobs(model, record.ReplacePath)) {
        // A source or a file being written is never replaced, whatever was agreed before.
        record.ReplacePath.clear();
    }
    // Another row's source or a running job's output is never written over, even before it
    // stands on disk under that spelling.
    const FileExistsTest taken = [&model, &exists](const QString& path) {
        return exists(path) || pathReservedByJobs(model, path);
    };
    ToolCommand command = BuildConvertCommand(record, taken);
    const QString after = record.OutputPath;
    if (after != before) {
        model.setCell(row, JobListModel::DestinationColumn,
                      after.mid(after.lastIndexOf(QLatin1Char('/')) + 1));
    }
    return command;
}
