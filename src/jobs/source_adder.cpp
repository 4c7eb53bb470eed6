/*
 * Turns the result of a finished probe into either a message to the user or a new row of the job
 * list with a filled record. The way the probe ended is judged first, then the text it printed;
 * only after both pass are the output name, the record and the destination worked out, so a
 * refused file leaves the list and the caller's settings untouched. The profile's settings and the
 * output extension are remembered between calls, which lets consecutive jobs with the same choice
 * share their strings.
 */
#include "jobs/source_adder.h"

#include "jobs/source_probe.h"

#include "dest/destination_check.h"
#include "dest/output_path.h"
#include "platform/prompter.h"
#include "proc/quodec_contract.h"
#include "profiles/job_settings.h"
#include "profiles/profile_store.h"
#include "records/job_list_model.h"
#include "records/sound_only.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

SourceAdder::SourceAdder(JobListModel& jobs, Prompter& prompter, QString exeDir,
                         QString userDataDir, LogSink log)
    : jobs_(jobs)
    , prompter_(prompter)
    , exeDir_(std::move(exeDir))
    , userDataDir_(std::move(userDataDir))
    , log_(std::move(log)) {}

QString SourceAdder::dummyPath() const {
    return ProbeDummyPath(userDataDir_);
}

// Used by the refusals that can give a cause; a transcoder that never started is reported through
// message() with the bare file name instead.
void SourceAdder::refuse(const QString& fullPath, const QString& cause) {
    const QString text = QStringLiteral("Video or audio file: \"") + fullPath +
                         QStringLiteral("\"  is not valid and fails to load. ");
    prompter_.information(text, cause);
}

bool SourceAdder::accept(const QString& sourcePath, const ProbeOutcome& outcome,
                         AddSettings& settings) {
    using End = ProbeOutcome::End;
    const QString fullPath = AbsoluteSourcePath(sourcePath);
    const QString fileName = QFileInfo(fullPath).fileName();

    // Two ends return before the log is written: a probe that never started has printed nothing,
    // and a cancelled one is dropped silently even if it did print.
    switch (outcome.end) {
    case End::NotStarted:
        prompter_.message(QStringLiteral("Video or audio file: ") + fileName +
                          QStringLiteral("  is not valid and fails to load."));
        return false;
    case End::Cancelled:
        return false;
    default:
        break;
    }
    // Logged before the refusals below, so the text of a crashed or timed-out probe can still be
    // read.
    if (!outcome.output.isEmpty()) {
        log_(outcome.output);
    }
    // A probe that did not end normally vouches for nothing, whatever it printed before.
    switch (outcome.end) {
    case End::Crashed:
        refuse(fullPath, QStringLiteral("The transcoder stopped unexpectedly."));
        return false;
    case End::Silent:
        refuse(fullPath, QStringLiteral("The transcoder stopped unexpectedly (exit code %1).")
                             .arg(outcome.exitCode));
        return false;
    case End::TimedOut:
        refuse(fullPath, QStringLiteral("The transcoder did not answer in %1 s.")
                             .arg(SourceProbe::TimeLimitMs / 1000));
        return false;
    default:
        break;
    }

    const ProbeReport report = ParseProbeOutput(outcome.output);
    // Handled apart from the other verdicts because the message quotes the text that could not be
    // read as a size.
    if (report.verdict == ProbeVerdict::FrameSize) {
        refuse(fullPath,
               QStringLiteral("Its frame size cannot be read: \"%1\".").arg(report.resolutionText));
        return false;
    }
    if (report.verdict != ProbeVerdict::Accepted) {
        // A reason found in the transcoder's own output takes precedence; the fixed sentences
        // serve only when there is none.
        QString cause = FailureCause(outcome.output);
        if (cause.isEmpty()) {
            cause = report.verdict == ProbeVerdict::TooShort
                        ? QStringLiteral("It lasts less than one second.")
                        : QStringLiteral("It is not a video file: no length could be read.");
        }
        refuse(fullPath, cause);
        return false;
    }

    // A scratch record with just the frame size and length, enough to choose the extension, which
    // must be known before a unique name can be built.
    TStartRecord shape;
    shape.Width = report.width;
    shape.Height = report.height;
    shape.SourceDuration = report.durationText;
    const QString extension =
        jobOutputExtension(shape, ProfileStore::extensionOf(settings.profileName));
    // The name is made unique against the folder named now, before the check may change it.
    const QString uniquePath = uniqueOutputPath(
        resolveDestination(settings.destination, userDataDir_), fileName, extension);
    // Only the name is kept here; it is joined to the folder again once the destination has been
    // checked.
    const QString outputName = QFileInfo(uniquePath).fileName();

    auto record = std::make_unique<TStartRecord>();
    record->SourcePath = fullPath;
    record->SourceDuration = report.durationText;
    record->StartTime = QStringLiteral("00:00:00");
    record->Duration = report.durationText;
    record->Width = report.width;
    record->Height = report.height;
    const ReadSettings& profile = readSettings(settings);
    // Must come before VideoSize is examined below, since the profile's settings are what fill it.
    profile.settings.applyTo(*record);
    record->CopyAllowed = profile.copyAllowed;
    const QString size = record->VideoSize;
    // A value without "x" or "*" is no width and height pair, so the source's own frame size
    // replaces it: 1280 and 720 give "1280x720". An empty value takes the same path.
    if (!size.contains(QLatin1Char('x')) && !size.contains(QLatin1Char('*'))) {
        record->VideoSize =
            QString::number(report.width) + QLatin1Char('x') + QString::number(report.height);
    }
    record->ProfileName = settings.profileName;
    record->OutputExt = sharedExtension(extension);

    // The checked text is written back to the caller, so the next file added with the same
    // settings object starts from it.
    settings.destination =
        checkDestination(settings.destination, settings.defaultDestination, userDataDir_);
    record->OutputPath = joinFolder(settings.destination, outputName);
    record->ZoomMode = 1;
    record->VolumePercent = 100;

    // The model takes ownership of the record here; it must be complete by now, as the local
    // pointer is empty afterwards.
    jobs_.appendRow({fileName, fileSizeText(QFileInfo(fullPath).size()), report.durationText,
                     outputName, JobStatus::Ready},
                    std::move(record));
    return true;
}

// The returned reference points into lastSettings_ and its content is replaced by the next call
// that reads again, so callers should copy what they need at once, as accept() does.
const SourceAdder::ReadSettings& SourceAdder::readSettings(const AddSettings& settings) {
    const QFileInfo file(settings.profileFile);
    ReadSettings& last = lastSettings_;
    const QDateTime modified = file.lastModified();
    // Time and size are part of the key so that an edited profile file is read again. An invalid
    // time, as for a missing file, forces a read on each call, because nothing then shows that the
    // file is unchanged; this also covers the first call.
    if (last.file != settings.profileFile || last.profile != settings.profileName ||
        last.videoQuality != settings.videoQuality || last.audioQuality != settings.audioQuality ||
        last.modified != modified || last.size != file.size() || !modified.isValid()) {
        last = ReadSettings{
            settings.profileFile,
            settings.profileName,
            settings.videoQuality,
            settings.audioQuality,
            modified,
            file.size(),
            ProfileStore::readJobSettings(settings.profileFile, settings.profileName,
                                          settings.videoQuality, settings.audioQuality),
            ProfileStore::readCopyAllowed(settings.profileFile, settings.profileName)};
    }
    return last;
}

// QString copies share one buffer, so returning the remembered string instead of the equal
// argument lets the records hold the same text. Only the latest extension is kept; a different one
// replaces it.
QString SourceAdder::sharedExtension(const QString& extension) {
    if (extension != lastExtension_) {
        lastExtension_ = extension;
    }
    return lastExtension_;
}

// For example, 1572864 bytes are 1.5 megabytes and give "2 MB"; 524288 bytes give "1 MB", while
// one byte less makes the whole part 0 and leaves " MB" alone.
QString fileSizeText(qint64 bytes) {
    const double megabytes = static_cast<double>(bytes) / 1024.0 / 1024.0;
    // Halves round away from zero, like the number format the cell was designed with.
    const auto whole = static_cast<qint64>(std::floor(megabytes + 0.5));
    // Thousands are always grouped, also where the locale would leave them bare (C).
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const QString number = whole == 0 ? QString() : locale.toString(whole);
    return number + QStringLiteral(" MB");
}
