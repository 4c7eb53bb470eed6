/*
 * Turns the rows of a job list model into lines of text and back, and puts such text on disk. One
 * table of fields drives both directions, so a record member is written, checked and required
 * under the same key. Reading goes from lines to a section's key and value pairs, then to a job or
 * a problem text; unsound sections keep their place until parseJobList drops them. prepareRestore
 * comes after reading, since it compares the jobs with the files that exist now. The functions
 * share only constant tables, so no order of calls binds them beyond that.
 */
#include "jobs/job_list_file.h"

#include "part_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <unistd.h>

namespace {

const QByteArray Magic = QByteArrayLiteral("[Movaro job list]");
const QString Converting = QStringLiteral("converting");
constexpr int Version = 1;

// Percent-escapes what a line of the file could not hold or would lose: "%", control
// characters, and blanks at either end.
void appendEscaped(QByteArray& out, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // Judged on UTF-8 bytes: those from 0x80 up pass unchanged. The unsigned cast matters, because
    // as negative chars they would compare below 0x20 and be escaped. A blank counts only as the
    // first or last byte.
    const auto needsEscape = [&utf8](qsizetype i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        return c < 0x20 || c == 0x7f || c == '%' || (c == ' ' && (i == 0 || i == utf8.size() - 1));
    };
    // The longest run at the start that needs no escape goes out in one append; the loop below
    // handles only what follows it.
    qsizetype plain = 0;
    while (plain < utf8.size() && !needsEscape(plain)) {
        ++plain;
    }
    out.append(utf8.constData(), plain);
    static const char Hex[] = "0123456789ABCDEF";
    for (qsizetype i = plain; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (needsEscape(i)) {
            // High half first, then low: a line break, 0x0A, becomes "%0A", and " a%b" becomes
            // "%20a%25b".
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
}

// Undoes the escapes on the bytes first and decodes UTF-8 afterwards, the reverse of
// appendEscaped.
QString unescape(const QByteArray& text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// One record member as the file knows it. The macros below build the key from the member's own
// name, so renaming a member changes the file format: lists saved earlier would then fail as
// lacking that key.
struct Field {
    const char* key;
    QString (*get)(const TStartRecord&);
    // False when the text is not a value the field can take.
    bool (*set)(TStartRecord&, const QString&);
};

// Takes both bounds as allowed values. Text that is no integer, or one too large for int, fails
// the conversion; the field keeps its old value whenever this returns false.
bool setNumber(std::int32_t& field, const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high) {
        return false;
    }
    field = value;
    return true;
}

#define TEXT_FIELD(name)                                                                           \
    {                                                                                              \
#name, [](const TStartRecord& r) { return QString(r.name); },                                \
     [](TStartRecord& r, const QString& v) {                                                       \
         r.name = v;                                                                               \
         return true;                                                                              \
     }     \
    }
#define FIXED_FIELD(name)                                                                          \
    {                                                                                              \
#name, [](const TStartRecord& r) { return r.name.text(); },                                   \
     [](TStartRecord& r, const QString& v) {                                                       \
         r.name = v;                                                                               \
         return true;                                                                              \
     }    \
    }
#define NUMBER_FIELD(name, low, high)                                                              \
    {                                                                                              \
#name, [](const TStartRecord& r) { return QString::number(r.name); },                        \
     [](TStartRecord& r, const QString& v) { return setNumber(r.name, v, low, high); }     \
    }

// The order here is the order of the lines written; reading accepts them in any order. readJob
// requires each key in this table, so a new entry makes it refuse jobs saved before the entry
// existed. A member that older lists may lack belongs with the optional keys below instead.
const Field Fields[] = {
    TEXT_FIELD(SourcePath),
    TEXT_FIELD(SourceDuration),
    TEXT_FIELD(StartTime),
    TEXT_FIELD(Duration),
    FIXED_FIELD(ProfileName),
    FIXED_FIELD(OutputExt),
    NUMBER_FIELD(Width, 0, 1 << 16),
    NUMBER_FIELD(Height, 0, 1 << 16),
    FIXED_FIELD(VideoSize),
    FIXED_FIELD(VFR),
    FIXED_FIELD(VideoCodec),
    FIXED_FIELD(VBR),
    FIXED_FIELD(ASR),
    FIXED_FIELD(AC),
    FIXED_FIELD(AudioCodec),
    FIXED_FIELD(ABR),
    NUMBER_FIELD(ZoomMode, 0, 3),
    FIXED_FIELD(CropTop),
    FIXED_FIELD(CropLeft),
    FIXED_FIELD(CropRight),
    FIXED_FIELD(CropBottom),
    NUMBER_FIELD(VolumePercent, 0, 10000),
    FIXED_FIELD(OutputPath),
};

#undef TEXT_FIELD
#undef FIXED_FIELD
#undef NUMBER_FIELD

// Written only when set, so lists saved before they existed still read whole: the file to
// replace, a cover turned off ("No"), the snapshot that is the cover, and copying forbidden
// ("F", as profiles say it).
const char* const ReplacePathKey = "ReplacePath";
const char* const CoverKey = "Cover";
const char* const CoverPictureKey = "CoverPicture";
const char* const CopyKey = "Copy";

// Indexed by JobListModel::Column, so the names must stay in the order of the model's columns.
const char* const CellKeys[JobListModel::ColumnCount] = {
    "SourceCell", "FileSizeCell", "DurationCell", "DestinationCell", "Status"};

// True for "45%". The finished status is ruled out by name, so a finished row can't pass for a
// running one whatever its text ends with.
bool isPercentage(const QString& status) {
    return status.endsWith(QLatin1Char('%')) && status != JobStatus::Done;
}

void addLine(QByteArray& text, const char* key, const QString& value) {
    text += key;
    text += '=';
    appendEscaped(text, value);
    text += '\n';
}

// One job's section, checked and turned into a job; empty `problem` when it is sound.
SavedJob readJob(const QList<QPair<QByteArray, QByteArray>>& lines, QString* problem) {
    // On a problem the job comes back half filled, so callers must look at `problem` before using
    // it. `problem` must not be null and is not cleared here.
    SavedJob job;
    bool hasSource = false;
    QSet<QByteArray> seen;
    for (const auto& [key, raw] : lines) {
        // Noted even for keys nobody knows; those are otherwise ignored. When a key is repeated,
        // the later value wins.
        seen.insert(key);
        const QString value = unescape(raw);
        bool known =
            key == ReplacePathKey || key == CoverKey || key == CoverPictureKey || key == CopyKey;
        if (key == ReplacePathKey) {
            job.record.ReplacePath = value;
        } else if (key == CoverKey) {
            job.record.Cover = value != QStringLiteral("No");
        } else if (key == CoverPictureKey) {
            job.record.CoverPicture = value;
        } else if (key == CopyKey) {
            job.record.CopyAllowed = value != QStringLiteral("F");
        }
        for (const Field& field : Fields) {
            if (key == field.key) {
                known = true;
                if (!field.set(job.record, value)) {
                    *problem = QStringLiteral("%1 \"%2\" is not a possible value")
                                   .arg(QString::fromLatin1(key), value);
                    return job;
                }
                hasSource = hasSource || (key == "SourcePath" && !value.isEmpty());
            }
        }
        // Cells are tried only for keys not matched so far, and the loop stops at the first hit. A
        // missing cell other than the status stays as it was by default and is no problem.
        for (int column = 0; column < JobListModel::ColumnCount && !known; ++column) {
            if (key == CellKeys[column]) {
                known = true;
                job.cells[static_cast<size_t>(column)] = value;
            }
        }
    }
    // Separate from the check for missing keys below: a SourcePath line that is there but empty
    // passes that one and is caught here.
    if (!hasSource) {
        *problem = QStringLiteral("it names no source file");
        return job;
    }
    // Every value is written; one that is missing means a file cut short or edited by hand,
    // and a job with a guessed output name or range is worse than none.
    for (const Field& field : Fields) {
        if (!seen.contains(QByteArray(field.key))) {
            *problem = QStringLiteral("%1 is missing").arg(QString::fromLatin1(field.key));
            return job;
        }
    }
    // The status comes last among the lines jobListJob writes, so its absence shows a section cut
    // off after the record's fields.
    if (!seen.contains(QByteArray(CellKeys[JobListModel::StatusColumn]))) {
        *problem = QStringLiteral("Status is missing");
        return job;
    }
    QString& status = job.cells[JobListModel::StatusColumn];
    // Must be worked out before the status is replaced below: "converting" or "45%" sets the flag
    // and then reads as ready, and without the flag prepareRestore would not look for the
    // unfinished files.
    job.converting = status == Converting || isPercentage(status);
    if (status != JobStatus::Done && status != JobStatus::Failed) {
        status = JobStatus::Ready;
    }
    return job;
}

} // namespace

QByteArray jobListText(const JobListModel& model, const QDateTime& savedAt) {
    return jobListHead(savedAt) + jobListJobs(model);
}

// The time goes out in UTC, so it names the same moment when read in another time zone. ISO format
// without milliseconds drops fractions of a second.
QByteArray jobListHead(const QDateTime& savedAt) {
    QByteArray text = Magic + '\n';
    text += "Version=" + QByteArray::number(Version) + '\n';
    text += "Saved=" + savedAt.toUTC().toString(Qt::ISODate).toLatin1() + '\n';
    return text;
}

QByteArray jobListJobs(const JobListModel& model) {
    QByteArray text = "Jobs=" + QByteArray::number(model.rowCount()) + '\n';
    for (int row = 0; row < model.rowCount(); ++row) {
        text += "\n[Job " + QByteArray::number(row + 1) + "]\n";
        text += jobListJob(model, row);
    }
    return text;
}

QByteArray jobListJob(const JobListModel& model, int row) {
    QByteArray text;
    text.reserve(1024);
    const TStartRecord& record = model.record(row);
    for (const Field& field : Fields) {
        addLine(text, field.key, field.get(record));
    }
    // Each of these four is written only when it differs from what its absence means, so a missing
    // line and the default are the same thing to readJob.
    if (!record.ReplacePath.isEmpty()) {
        addLine(text, ReplacePathKey, record.ReplacePath);
    }
    if (!record.Cover) {
        addLine(text, CoverKey, QStringLiteral("No"));
    }
    if (!record.CoverPicture.isEmpty()) {
        addLine(text, CoverPictureKey, record.CoverPicture);
    }
    if (!record.CopyAllowed) {
        addLine(text, CopyKey, QStringLiteral("F"));
    }
    for (int column = 0; column < JobListModel::ColumnCount; ++column) {
        QString cell = model.cell(row, static_cast<JobListModel::Column>(column));
        // A fixed word replaces the moving percentage: a row going from 45% to 46% gives the same
        // text, so progress alone doesn't make the list look changed.
        if (column == JobListModel::StatusColumn &&
            (model.isConverting(row) || isPercentage(cell))) {
            cell = Converting;
        }
        addLine(text, CellKeys[column], cell);
    }
    return text;
}

SavedJob readJobLines(const QByteArray& lines, QString* problem) {
    QList<QPair<QByteArray, QByteArray>> section;
    for (const QByteArray& line : lines.split('\n')) {
        // Splits at the first "=", so a value may hold more of them: "SourcePath=/a=b" gives
        // "/a=b". Blank lines and lines without a key are skipped.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0) {
            section.append({line.left(equals), line.mid(equals + 1)});
        }
    }
    return readJob(section, problem);
}

SavedJobList parseJobList(const QByteArray& text) {
    SavedJobList list;
    QStringList problems;
    // `problem` decides what is kept; the texts themselves have already been gathered in
    // `problems`. The jobs are moved out of a temporary vector that lives until the loop ends.
    for (PlacedJob& placed : parsePlacedJobs(text, &list.saved, &problems)) {
        if (placed.problem.isEmpty()) {
            list.jobs.push_back(std::move(placed.job));
        }
    }
    list.problems = problems;
    return list;
}

std::vector<PlacedJob> parsePlacedJobs(const QByteArray& text, QDateTime* saved,
                                       QStringList* problems, QByteArray* generation) {
    std::vector<PlacedJob> jobs;
    const QList<QByteArray> lines = text.split('\n');
    // Trimming lets the first line end in a carriage return. `problems` must not be null here,
    // while `saved` and `generation` may be.
    if (lines.isEmpty() || lines.first().trimmed() != Magic) {
        *problems << QStringLiteral("the file is not a job list");
        return jobs;
    }
    QList<QPair<QByteArray, QByteArray>> section;
    int jobNumber = 0;
    bool inJob = false;
    // Closes the section read so far. Does nothing while the head or a section that is not a job
    // is being read. An unsound job is still pushed, so that an index in the result matches the
    // job's place in the file.
    const auto finish = [&] {
        if (!inJob) {
            return;
        }
        PlacedJob placed;
        placed.job = readJob(section, &placed.problem);
        if (!placed.problem.isEmpty()) {
            placed.problem = QStringLiteral("job %1: %2").arg(jobNumber).arg(placed.problem);
            *problems << placed.problem;
        }
        jobs.push_back(std::move(placed));
        section.clear();
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // A saved value can't be mistaken for a section's name: its line starts with the key, and
        // line breaks inside it are escaped.
        if (line.startsWith('[')) {
            // Before the number goes up, so that a problem names the section just ended and not
            // the one beginning.
            finish();
            inJob = line.startsWith("[Job ") && line.endsWith(']');
            ++jobNumber;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) {
            continue;
        }
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (inJob) {
            section.append({key, value});
        } else if (key == "Saved" && saved != nullptr) {
            *saved = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
        } else if (key == "Generation" && generation != nullptr) {
            *generation = value;
        }
    }
    // No section name follows the last job, so it is closed here.
    finish();
    return jobs;
}

RestoredJobs prepareRestore(std::vector<SavedJob> jobs) {
    RestoredJobs restored;
    for (SavedJob& job : jobs) {
        const QString source = job.record.SourcePath;
        // A folder standing under the source's name counts as missing too.
        if (!QFileInfo(source).isFile()) {
            restored.missingSources << source;
            continue;
        }
        QString& status = job.cells[JobListModel::StatusColumn];
        const QString output = job.record.OutputPath;
        if (job.converting) {
            // Its tool has gone with the earlier session: no age needs waiting for.
            std::vector<std::string> removed;
            // Works on the output's name in the file system's own encoding; the names it reports
            // are decoded again for the user's list.
            removeStaleParts(QFile::encodeName(output).toStdString(), std::chrono::seconds(0),
                             &removed);
            for (const std::string& part : removed) {
                restored.removedOutputs << QFile::decodeName(QByteArray::fromStdString(part));
            }
            status = JobStatus::Ready;
        } else if (status == JobStatus::Done && !QFileInfo::exists(output)) {
            // A finished job with its output still there stays finished, and a failed one stays
            // failed.
            status = JobStatus::Ready;
        }
        // Cleared only after the branch above has used it: no tool of this session is running for
        // the job.
        job.converting = false;
        restored.jobs.push_back(std::move(job));
    }
    return restored;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // The order matters: flush hands Qt's buffer to the system, fsync puts it on the disk, and
    // only then does commit rename. Renaming first could leave the new name with incomplete
    // contents after a power cut. A failing step, a short write included, keeps the later ones
    // from running.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        ::fsync(file.handle()) != 0 || !file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        // Gives up the new file, so the one under `path` stays as it was.
        file.cancelWriting();
        return false;
    }
    return true;
}
