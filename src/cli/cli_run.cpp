/*
 * Turns the command line into one unattended conversion run and its exit status. Options are
 * checked and folders, profile and destination settled before the event loop starts; then each
 * file is probed, added as a model row and handed to the batch, which converts while later files
 * are still being probed. What happens to a file is kept in a result list, tied to the model's
 * rows by an index, and printed as a summary at the end. The end comes from whichever finishes
 * last, the adding or the batch, and a signal stops both.
 */
#include "cli/cli_run.h"

#include "cli/cli_files.h"
#include "cli/cli_options.h"
#include "cli/console_prompter.h"
#include "convert/batch_run.h"
#include "convert/files_at_once.h"
#include "dest/output_path.h"
#include "jobs/file_addition.h"
#include "jobs/source_adder.h"
#include "jobs/source_name.h"
#include "jobs/source_probe.h"
#include "platform/termination_signals.h"
#include "platform/working_folders.h"
#include "proc/probe_server_client.h"
#include "proc/tool_check.h"
#include "proc/tool_names.h"
#include "profiles/profile_store.h"
#include "records/conversion_error.h"
#include "records/job_list_model.h"
#include "records/time_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Writes by byte count, so a percent sign in a file name is never read as a format. The flush
// shows progress text that has no newline yet and keeps standard output and standard error in
// step.
void say(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// One entry per file that was refused or became a row. An empty `result` means the job has not
// ended yet; summary() turns what is still empty into "stopped".
struct FileResult {
    QString source;
    QString output;
    QString result; // "converted", "partial", "failed", "refused", "stopped"
    QString reason;
    // What became of each stream of a converted file: "copied" or "encoded: <reason>".
    QString picture;
    QString sound;
};

// The options that shape a job, applied to a row the adding made. Empty when they fit.
QString applyJobOptions(TStartRecord& record, const CliOptions& options) {
    // Each option changes the record only when it was given; otherwise the value set by the adding
    // stands.
    if (!options.copy) {
        record.CopyAllowed = false;
    }
    if (!options.start.isEmpty() || !options.length.isEmpty()) {
        // Stays -1 when the duration text cannot be read; the checks against the source's end are
        // then skipped rather than refusing the file.
        int sourceSeconds = -1;
        try {
            sourceSeconds = TimeTextToSeconds(record.SourceDuration);
        } catch (const ConversionError&) {
        }
        const int start = options.start.isEmpty() ? 0 : TimeTextToSeconds(options.start);
        // A start equal to the duration is refused too, since nothing would be left to convert:
        // for a source of 00:10:00, --start 00:10:00 fails and 00:09:59 leaves one second.
        if (sourceSeconds >= 0 && start >= sourceSeconds) {
            return QStringLiteral("--start %1 is past its end (%2)")
                .arg(options.start, record.SourceDuration);
        }
        int length =
            options.length.isEmpty() ? sourceSeconds - start : TimeTextToSeconds(options.length);
        if (sourceSeconds >= 0) {
            // A range running past the end is cut, not refused. With a source of 600 s, a start of
            // 540 and a length of 120, the duration becomes min(120, 600 - 540) = 60.
            length = qMin(length, sourceSeconds - start);
        }
        record.StartTime = SecondsToTimeText(start);
        record.Duration = SecondsToTimeText(length);
    }
    if (options.zoom) {
        record.ZoomMode = *options.zoom;
    }
    // The order is top, left, right, bottom, and the list must hold all four entries, as at() does
    // not check the index in a release build.
    if (options.crop) {
        record.CropTop = options.crop->at(0);
        record.CropLeft = options.crop->at(1);
        record.CropRight = options.crop->at(2);
        record.CropBottom = options.crop->at(3);
    }
    if (options.volume) {
        record.VolumePercent = *options.volume;
    }
    if (options.noCover) {
        record.Cover = false;
    }
    return {};
}

// --overwrite: an output of the plain name is replaced, never a source or another job's, and
// only when the new file is whole: until then the old one stays as it was. The new row is
// weighed against the rows before it, as they all were when the whole list was added first.
bool replacePlainOutput(JobListModel& model, int row) {
    // The reference is written through below, so the changes land in the model's own record.
    TStartRecord& record = model.record(row);
    // The plain name is the source's own name with the output's extension, in the folder the
    // adding chose: clip.avi for an mp4 profile gives clip.mp4 there.
    const QString plain =
        joinFolder(QFileInfo(record.OutputPath).absolutePath(),
                   replaceExtension(QFileInfo(record.SourcePath).fileName(), record.OutputExt));
    bool reserved = pathReservedByJobs(model, plain);
    // Two sources may share a plain name, as a/clip.avi and b/clip.avi do. The first row takes
    // clip.mp4 over; the second finds it in that row's ReplacePath and keeps the name the adding
    // gave it. The row itself is left out of the comparison.
    for (int other = 0; other < model.rowCount() && !reserved; ++other) {
        const TStartRecord& otherRecord = std::as_const(model).record(other);
        reserved = other != row &&
                   (otherRecord.OutputPath.text() == plain || otherRecord.ReplacePath == plain);
    }
    // Nothing to replace when the name is taken by another job, when the row already writes to it,
    // or when no regular file has it. The record is left untouched in these cases.
    if (reserved || plain == record.OutputPath.text() || !QFileInfo(plain).isFile()) {
        return false;
    }
    record.OutputPath = plain;
    record.ReplacePath = plain;
    // The cell holds its own text, so it has to follow the new path.
    model.setCell(row, JobListModel::DestinationColumn, QFileInfo(plain).fileName());
    return true;
}

// Lives on the stack of runCommandLine for one exec(). The model's and the batch's signals drive
// it from the event loop, with this object as their context, so the connections end with it.
class CommandLineRun final : public QObject {
public:
    // `terminal_` asks about the stream progress goes to: standard error with --json, otherwise
    // standard output. It reads `options_`, not the parameter, which has been moved from by then;
    // this needs `options_` declared before `terminal_`.
    CommandLineRun(CliOptions options, QList<QByteArray> raw, QString exeDir, QString home)
        : options_(std::move(options))
        , raw_(std::move(raw))
        , exeDir_(std::move(exeDir))
        , home_(std::move(home))
        , terminal_(::isatty(options_.json ? STDERR_FILENO : STDOUT_FILENO) == 1) {}

    int exec();

private:
    // Returns an exit status to leave with at once, or -1 to go on with the conversion.
    int prepare();
    void accept(const QString& path, const ProbeOutcome& outcome, const AddSettings& settings);
    void rowAdded(int row);
    void addDone();
    void setUpRun();
    void jobStarted(int row);
    void jobEnded(int row, bool succeeded);
    void statusChanged(int row);
    void finishRun();
    int summary();
    // Progress and per-file lines; with --json standard output holds the summary alone.
    FILE* progressStream() const { return options_.json ? stderr : stdout; }

    CliOptions options_;
    QList<QByteArray> raw_;
    QString exeDir_;
    QString home_;
    bool terminal_;
    WorkingFolders folders_;
    QString profileName_;
    QString profileFile_;
    QString destination_;
    QString dummyPath_;
    // The model and the prompter are declared before the adder and the batch that are given them,
    // so they are destroyed after them.
    JobListModel model_;
    ConsolePrompter prompter_;
    // Probes go through the server as the window's do; it goes after the adding.
    std::unique_ptr<ProbeServerClient> probeServer_;
    std::unique_ptr<SourceAdder> adder_;
    // Gets a bare pointer to the probe server, and so must be destroyed before it, which the order
    // of these members ensures.
    std::unique_ptr<FileAddition> addition_;
    std::unique_ptr<BatchRun> batch_;
    std::unique_ptr<TerminationSignals> signals_;
    // Entries are only appended, so an index into it stays valid; a reference does not survive the
    // next push_back.
    std::vector<FileResult> results_;
    // Needed because refused files have a result but may have no row. With files A, B and C where
    // B is refused on adding, the results are 0, 1, 2, the rows are 0 and 1, and this holds 0, 2.
    std::vector<int> rowResult_;     // index into results_ per row
    // Keyed by row, unlike `carried_` below, which is keyed by the index into `results_`.
    QHash<int, QString> endedEarly_; // rows whose source ended before their range did
    QHash<int, QString> carried_;    // what went along with each converted file, by result
    QList<int> converting_;          // rows converting now, in the order they started
    // Zero until the first signal, then its number, which also decides the exit status.
    int interruptedBy_ = 0;
};

// Runs once. Everything up to the last line happens before the event loop; after that, accept()
// and the batch's signals do the work until finishRun() ends the loop.
int CommandLineRun::exec() {
    if (const int status = prepare(); status >= 0) {
        return status;
    }
    signals_ = std::make_unique<TerminationSignals>();
    connect(signals_.get(), &TerminationSignals::received, this, [this](int number) {
        // Only the first signal counts: a second one neither repeats the stopping nor changes the
        // exit status.
        if (interruptedBy_ != 0) {
            return;
        }
        interruptedBy_ = number;
        say(stderr, QStringLiteral("\nMovaro: stopping; unfinished files are removed, finished "
                                   "ones stay.\n"));
        // The run first: the adding's end then finds it stopping, and waits for its end.
        if (batch_) {
            batch_->abandon();
        }
        if (addition_ && !addition_->isFinished()) {
            addition_->cancel();
        }
    });
    // Started now, so that it is ready by the time the folders have been walked.
    probeServer_ = std::make_unique<ProbeServerClient>(exeDir_);
    probeServer_->prepare();
    // The process number keeps two runs at the same time from using the same file; addDone()
    // removes it.
    dummyPath_ = QStringLiteral("%1/inadd-%2.wmv").arg(folders_.UserDataDir).arg(::getpid());
    adder_ = std::make_unique<SourceAdder>(model_, prompter_, exeDir_, folders_.UserDataDir,
                                           [](const QString&) {});
    std::vector<RefusedFile> refused;
    const QStringList files =
        collectFiles(raw_, options_.files, aliasFolderOf(folders_.UserDataDir), refused);
    for (const RefusedFile& file : refused) {
        // Named, so that a file typed wrong among many is seen at once.
        results_.push_back({file.path, {}, QStringLiteral("refused"), file.problem, {}, {}});
        say(stderr, QStringLiteral("Movaro: %1 is refused: %2\n").arg(file.path, file.problem));
    }
    // The loop has not started, so the status is returned directly: QCoreApplication::exit() would
    // have no effect here.
    if (files.isEmpty()) {
        say(stderr, QStringLiteral("Movaro: no video file to convert.\n"));
        return summary();
    }
    AddSettings settings;
    settings.profileFile = profileFile_;
    settings.profileName = profileName_;
    settings.videoQuality = options_.videoQuality;
    settings.audioQuality = options_.audioQuality;
    settings.defaultDestination = folders_.DefaultDestination;
    // Must come before the adding starts, because accept() passes each new row on to the batch.
    setUpRun();
    addition_ = std::make_unique<FileAddition>(
        exeDir_, dummyPath_, [this, settings](const QString& path, const ProbeOutcome& outcome) {
            accept(path, outcome, settings);
        });
    addition_->setProbeServer(probeServer_.get());
    // Connected before start(), so that an adding that ends quickly is not missed.
    connect(addition_.get(), &FileAddition::finished, this, &CommandLineRun::addDone);
    addition_->start(files);
    // Returns the number finishRun() gives to exit().
    return QCoreApplication::exec();
}

int CommandLineRun::prepare() {
    // Help and version are answered before any folder is looked up, so they work even where the
    // folder chain is not usable.
    switch (options_.action) {
    case CliOptions::Action::Help:
        say(stdout, cliHelpText());
        return 0;
    case CliOptions::Action::Version:
        say(stdout, QStringLiteral("Movaro %1\n").arg(QStringLiteral(MOVARO_VERSION)));
        return 0;
    default:
        break;
    }
    const FolderChainResult chain =
        buildFolderChain(home_, [](const QString& text) { say(stderr, text + QLatin1Char('\n')); });
    // Status 1 stands for a problem of the installation or the system, 2 for an option that cannot
    // be followed.
    if (!chain.usable) {
        return 1;
    }
    folders_ = makeWorkingFolders(exeDir_, home_, chain);
    const ProfileStore store(folders_.ExeDir, folders_.ConfigIni, folders_.UserProfileIni);
    const QStringList profiles = store.loadProfileList();
    if (options_.action == CliOptions::Action::ListProfiles) {
        for (const QString& profile : profiles) {
            say(stdout, profile + QLatin1Char('\n'));
        }
        return 0;
    }
    int position = 0;
    if (!options_.profile.isEmpty()) {
        // The name must match a listed profile exactly, case included; indexOf() gives -1
        // otherwise.
        position = static_cast<int>(profiles.indexOf(options_.profile));
        if (position < 0) {
            say(stderr, QStringLiteral("Movaro: --profile: there is no profile \"%1\" (see "
                                       "--list-profiles).\n")
                            .arg(options_.profile));
            return 2;
        }
    }
    // Guards at(position) below: without --profile, position is 0 even for an empty list.
    if (profiles.isEmpty()) {
        say(stderr, QStringLiteral("Movaro: no profile is installed.\n"));
        return 1;
    }
    profileName_ = profiles.at(position);
    profileFile_ = store.profileFile(position);

    // A relative --dest counts from the current folder: from /home/u, "films/../out" becomes
    // /home/u/out.
    destination_ = options_.destination.isEmpty()
                       ? folders_.DefaultDestination
                       : QDir::cleanPath(QDir::current().absoluteFilePath(options_.destination));
    // mkpath() also succeeds for a folder that already exists, so being able to write there is
    // asked separately.
    if (!QDir().mkpath(destination_) || !QFileInfo(destination_).isWritable()) {
        say(stderr, QStringLiteral("Movaro: --dest: the folder %1 cannot be made or written.\n")
                        .arg(destination_));
        return 2;
    }
    if (!leavesRoomForNames(destination_)) {
        say(stderr, QStringLiteral("Movaro: --dest: the folder's path is too long for any file "
                                   "name.\n"));
        return 2;
    }
    if (const QString problem = toolProblem(exeDir_, ToolName::Transcoder); !problem.isEmpty()) {
        say(stderr, QStringLiteral("Movaro: %1\n").arg(problem));
        return 1;
    }
    return -1;
}

// Called for each probed file. It either records a refusal or leaves one new row with its entry in
// `results_` and `rowResult_`, then lets the batch have it.
void CommandLineRun::accept(const QString& path, const ProbeOutcome& outcome,
                            const AddSettings& settings) {
    AddSettings each = settings;
    each.destination = destination_;
    // Drops what was said before, so that the reason gathered below belongs to this file alone.
    prompter_.takeMessages();
    const int rows = model_.rowCount();
    bool added = false;
    try {
        added = adder_->accept(path, outcome, each);
    } catch (const ConversionError& error) {
        // An exception takes the same way as a message from the adder, and both end up in the
        // refusal's reason.
        prompter_.message(error.message());
    }
    if (!added || model_.rowCount() == rows) {
        // A cancelled probe is no refusal: the file gets no line and no entry, and is not counted
        // in the summary.
        if (outcome.end != ProbeOutcome::End::Cancelled) {
            // Several messages become one line: joined with "; ", line breaks turned into spaces,
            // and runs of spaces reduced to one.
            QString reason = prompter_.takeMessages().join(QStringLiteral("; "));
            reason.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            results_.push_back({path, {}, QStringLiteral("refused"), reason.simplified(), {}, {}});
            say(stderr,
                QStringLiteral("Movaro: %1 is refused: %2\n").arg(path, results_.back().reason));
        }
        return;
    }
    const int row = model_.rowCount() - 1;
    TStartRecord& record = model_.record(row);
    results_.push_back({path, record.OutputPath, QString(), QString(), {}, {}});
    // Done for every new row, before its options are looked at, because the position in this list
    // is the row number. Skipping a row would shift all later ones onto the wrong result.
    rowResult_.push_back(static_cast<int>(results_.size()) - 1);
    if (options_.overwrite && replacePlainOutput(model_, row)) {
        results_.back().output = record.OutputPath;
    }
    if (const QString problem = applyJobOptions(record, options_); !problem.isEmpty()) {
        results_.back().result = QStringLiteral("refused");
        results_.back().reason = problem;
        // The row stays in the model, since removing it would break the numbering `rowResult_`
        // relies on. It is marked Done and not passed to rowAdded().
        model_.setCell(row, JobListModel::StatusColumn, JobStatus::Done);
        say(stderr, QStringLiteral("Movaro: %1 is refused: %2\n").arg(path, problem));
        return;
    }
    rowAdded(row);
}

// Each row converts as soon as a slot is free, while later files are still being probed.
void CommandLineRun::rowAdded(int row) {
    // Files whose probe was already done can still arrive after a signal; they get no job, and
    // summary() reports them as stopped.
    if (interruptedBy_ != 0) {
        return;
    }
    if (batch_->isRunning()) {
        batch_->takeNewRows();
        return;
    }
    // Files at once: --jobs, else the choice kept for the window, as a run of the window would
    // take it. Every row has the profile's codec, so the first row tells it.
    const int cores = QThread::idealThreadCount();
    batch_->setFilesAtOnce(
        options_.jobs > 0
            ? options_.jobs
            : FilesAtOnce::forRun(
                  FilesAtOnce::read(folders_.ProfileDir + QStringLiteral("/settings.ini"), cores),
                  cores, FilesAtOnce::countsAsH264(model_.record(row).VideoCodec)));
    batch_->run();
}

void CommandLineRun::addDone() {
    QFile::remove(dummyPath_);
    // Not running means that no row was ever passed on, or that the run has already ended after a
    // signal; then no runEnded is left to wait for.
    if (batch_->isRunning()) {
        // The run ends when its last job does.
        batch_->setMoreRowsToCome(false);
        return;
    }
    finishRun();
}

void CommandLineRun::setUpRun() {
    batch_ = std::make_unique<BatchRun>(model_, prompter_, exeDir_);
    // Set before the first row, so that the batch knows an empty queue is not the end while files
    // are still being probed. addDone() takes it back.
    batch_->setMoreRowsToCome(true);
    connect(batch_.get(), &BatchRun::jobStarted, this, &CommandLineRun::jobStarted);
    connect(batch_.get(), &BatchRun::jobEndedEarly, this,
            [this](int row, const QString& reached, const QString& asked) {
                if (row >= 0 && row < static_cast<int>(rowResult_.size())) {
                    endedEarly_.insert(row,
                                       QStringLiteral("converted %1 of %2").arg(reached, asked));
                }
            });
    connect(batch_.get(), &BatchRun::jobCarried, this, [this](int row, const QString& carried) {
        if (row >= 0 && row < static_cast<int>(rowResult_.size())) {
            // Stored by result index, because summary() walks the results and knows no rows.
            carried_.insert(rowResult_[static_cast<size_t>(row)], carried);
        }
    });
    connect(batch_.get(), &BatchRun::jobStreams, this,
            [this](int row, const QString& picture, const QString& sound) {
                if (row >= 0 && row < static_cast<int>(rowResult_.size())) {
                    FileResult& result =
                        results_[static_cast<size_t>(rowResult_[static_cast<size_t>(row)])];
                    result.picture = picture;
                    result.sound = sound;
                }
            });
    connect(batch_.get(), &BatchRun::jobEnded, this, &CommandLineRun::jobEnded);
    connect(&model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex&) {
                // Only the first column of the changed range is looked at; changes to other cells
                // do not redraw the progress line.
                if (from.column() == JobListModel::StatusColumn) {
                    statusChanged(from.row());
                }
            });
    connect(batch_.get(), &BatchRun::runEnded, this, [this] {
        // Abandoned by a signal while files were still being probed: the adding has ended
        // too, or ends now and says so.
        if (addition_->isFinished()) {
            finishRun();
        }
    });
}

void CommandLineRun::jobStarted(int row) {
    converting_ << row;
    // Needs no range check, as accept() fills `rowResult_` before the batch hears of the row.
    FileResult& result = results_[static_cast<size_t>(rowResult_[static_cast<size_t>(row)])];
    result.output = model_.record(row).OutputPath;
}

void CommandLineRun::statusChanged(int row) {
    // The model can report a change before accept() has entered the row in `rowResult_`, hence the
    // range check. Without a terminal no progress is drawn, which keeps control codes out of a
    // file or pipe.
    if (!terminal_ || row < 0 || row >= static_cast<int>(rowResult_.size()) ||
        !model_.isConverting(row)) {
        return;
    }
    // The files converting now share the line, each with its own figure, so that several at
    // once do not overwrite each other's.
    QStringList parts;
    for (const int other : converting_) {
        parts << QStringLiteral("%1: %2").arg(QFileInfo(model_.record(other).SourcePath).fileName(),
                                              model_.cell(other, JobListModel::StatusColumn));
    }
    // The carriage return goes back to the line's start and the escape sequence clears it, so a
    // shorter text leaves no remains of a longer one.
    say(progressStream(), QStringLiteral("\r\033[K") + parts.join(QStringLiteral("  |  ")));
}

// Taken off the progress list first, so that the next redraw no longer shows it.
void CommandLineRun::jobEnded(int row, bool succeeded) {
    converting_.removeOne(row);
    if (row < 0 || row >= static_cast<int>(rowResult_.size())) {
        return;
    }
    FileResult& result = results_[static_cast<size_t>(rowResult_[static_cast<size_t>(row)])];
    result.output = model_.record(row).OutputPath;
    // The order decides: an early end is looked for before the status, so such a file is "partial"
    // rather than "failed". A status of Ready means the job was given up, not that it failed.
    if (succeeded) {
        result.result = QStringLiteral("converted");
    } else if (endedEarly_.contains(row)) {
        // A whole, playable file, but not of the whole range: never a plain success.
        result.result = QStringLiteral("partial");
        result.reason = model_.cellNote(row, JobListModel::StatusColumn);
    } else if (model_.cell(row, JobListModel::StatusColumn) == JobStatus::Ready) {
        result.result = QStringLiteral("stopped");
        result.reason = model_.cellNote(row, JobListModel::StatusColumn);
    } else {
        result.result = QStringLiteral("failed");
        result.reason = model_.cellNote(row, JobListModel::StatusColumn);
    }
    const QString line =
        succeeded ? QStringLiteral("%1 -> %2\n").arg(result.source, result.output)
                  : QStringLiteral("%1: %2%3\n")
                        .arg(result.source, result.result,
                             result.reason.isEmpty() ? QString()
                                                     : QStringLiteral(" (%1)").arg(result.reason));
    // Clears the progress line first, so the file's own line starts clean; the next status change
    // draws progress again below it.
    say(progressStream(), (terminal_ ? QStringLiteral("\r\033[K") : QString()) + line);
}

void CommandLineRun::finishRun() {
    QCoreApplication::exit(summary());
}

// Counts the results, prints them and gives the exit status. Refused, stopped and failed files all
// count as not converted: three converted, one partial, one refused and one stopped give 3, 1 and
// 2, and status 1.
int CommandLineRun::summary() {
    int converted = 0;
    int partial = 0;
    int failed = 0;
    for (FileResult& result : results_) {
        if (result.result.isEmpty()) {
            result.result = QStringLiteral("stopped");
        }
        (result.result == QStringLiteral("converted") ? converted
         : result.result == QStringLiteral("partial") ? partial
                                                      : failed)++;
    }
    if (options_.json) {
        QJsonArray files;
        // Goes by index, since that is the key of `carried_`.
        for (int index = 0; index < static_cast<int>(results_.size()); ++index) {
            const FileResult& result = results_[static_cast<size_t>(index)];
            QJsonObject file{{QStringLiteral("source"), result.source},
                             {QStringLiteral("result"), result.result}};
            // Empty values are left out of the object, so a reader of the JSON must expect these
            // keys to be missing; "source" and "result" are always there.
            if (!result.output.isEmpty()) {
                file.insert(QStringLiteral("output"), result.output);
            }
            if (!result.reason.isEmpty()) {
                file.insert(QStringLiteral("reason"), result.reason);
            }
            if (const auto carried = carried_.constFind(index); carried != carried_.cend()) {
                file.insert(QStringLiteral("carried"), *carried);
            }
            QJsonObject streams;
            if (!result.picture.isEmpty()) {
                streams.insert(QStringLiteral("picture"), result.picture);
            }
            if (!result.sound.isEmpty()) {
                streams.insert(QStringLiteral("sound"), result.sound);
            }
            if (!streams.isEmpty()) {
                file.insert(QStringLiteral("streams"), streams);
            }
            files.append(file);
        }
        const QJsonObject all{{QStringLiteral("converted"), converted},
                              {QStringLiteral("partial"), partial},
                              {QStringLiteral("failed"), failed},
                              {QStringLiteral("files"), files}};
        say(stdout, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented)));
    } else if (partial > 0) {
        say(stdout, QStringLiteral("%1 converted, %2 partly converted, %3 not converted.\n")
                        .arg(converted)
                        .arg(partial)
                        .arg(failed));
    } else {
        say(stdout, QStringLiteral("%1 converted, %2 not converted.\n").arg(converted).arg(failed));
    }
    // A signal outranks the counts, even if every file was converted: SIGINT (2) gives 130,
    // SIGTERM (15) gives 143.
    if (interruptedBy_ != 0) {
        // The shell's convention: 128 and the signal's number.
        return 128 + interruptedBy_;
    }
    return failed == 0 && partial == 0 ? 0 : 1;
}

} // namespace

// The options are read from decoded text, but the undecoded bytes go along to the run, because a
// file name that does not fit the locale's encoding may not survive decoding.
int runCommandLine(const QList<QByteArray>& arguments, const QString& exeDir, const QString& home) {
    QStringList decoded;
    for (const QByteArray& argument : arguments) {
        decoded << QFile::decodeName(argument);
    }
    const CliParse parse = parseCliOptions(decoded);
    // Bad usage ends here with 2, before any folder is made or any file touched.
    if (!parse.options) {
        say(stderr, QStringLiteral("Movaro: %1\nTry movaro --help.\n").arg(parse.error));
        return 2;
    }
    CommandLineRun run(*parse.options, arguments, exeDir, home);
    return run.exec();
}
