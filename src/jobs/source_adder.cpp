#include "jobs/source_adder.h"

#include "dest/destination_check.h"
#include "dest/output_path.h"
#include "jobs/job_list_model.h"
#include "platform/prompter.h"
#include "proc/quodec_contract.h"
#include "proc/tool_process.h"
#include "profiles/job_settings.h"
#include "profiles/profile_store.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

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

QString SourceAdder::probe(const QString& fullPath, bool* started) {
    ToolProcess process(exeDir_);
    *started = process.start(BuildProbeCommand(fullPath, dummyPath()));
    if (!*started) {
        return {};
    }
    // Read while the tool runs, so no amount of output can stall it. The window keeps
    // painting, but takes no input until the probe is over.
    QString output;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&process, &ToolProcess::outputReady, &loop,
                     [&output, &process] { output += process.readWaiting(); });
    QObject::connect(&process, &ToolProcess::ended, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!process.hasEnded()) {
        limit.start(ProbeTimeLimitMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    output += process.readWaiting();
    return output;
}

bool SourceAdder::addFile(const QString& sourcePath, AddSettings& settings) {
    const QString fullPath = AbsoluteSourcePath(sourcePath);
    const QString fileName = QFileInfo(fullPath).fileName();

    bool started = false;
    const QString output = probe(fullPath, &started);
    if (!started) {
        prompter_.message(QStringLiteral("Video or audio file: ") + fileName +
                          QStringLiteral("  is not valid and fails to load."));
        return false;
    }
    if (!output.isEmpty()) {
        log_(output);
    }
    const ProbeReport report = ParseProbeOutput(output);
    if (report.verdict != ProbeVerdict::Accepted) {
        prompter_.information(QStringLiteral("Video or audio file: \"") + fullPath +
                              QStringLiteral("\"  is not valid and fails to load. "));
        return false;
    }

    const QString extension = ProfileStore::extensionOf(settings.profileName);
    // The name is made unique against the folder named now, before the check may change it.
    const QString uniquePath = uniqueOutputPath(
        resolveDestination(settings.destination, userDataDir_), fileName, extension);
    const QString outputName = QFileInfo(uniquePath).fileName();

    auto record = std::make_unique<TStartRecord>();
    record->SourcePath = fullPath;
    record->SourceDuration = report.durationText;
    record->StartTime = QStringLiteral("00:00:00");
    record->Duration = report.durationText;
    record->Width = report.width;
    record->Height = report.height;
    ProfileStore::readJobSettings(settings.profileFile, settings.profileName, settings.videoQuality,
                                  settings.audioQuality)
        .applyTo(*record);
    const QString size = record->VideoSize;
    if (!size.contains(QLatin1Char('x')) && !size.contains(QLatin1Char('*'))) {
        record->VideoSize =
            QString::number(report.width) + QLatin1Char('x') + QString::number(report.height);
    }
    record->ProfileName = settings.profileName;
    record->OutputExt = extension;

    settings.destination =
        checkDestination(settings.destination, settings.defaultDestination, userDataDir_);
    record->OutputPath = joinFolder(settings.destination, outputName);
    record->ZoomMode = 1;
    record->VolumePercent = 100;

    jobs_.appendRow({fileName, fileSizeText(QFileInfo(fullPath).size()), report.durationText,
                     outputName, JobStatus::Ready},
                    std::move(record));
    return true;
}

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
