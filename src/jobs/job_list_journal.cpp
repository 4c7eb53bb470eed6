/*
 * Stores the job list as a whole snapshot file plus a journal of small change records, and reads
 * the two back as one list. A Batch spells changes as text lines; append wraps them in a length
 * and checksum, and replay checks and applies them, to raw job text when folding and to parsed
 * slots when loading. The generation string written into both files ties a journal to its
 * snapshot. journalBytes_ is the gate for appending: zero or less means a snapshot must be written
 * first.
 */
#include "jobs/job_list_journal.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QByteArray JournalMagic = QByteArrayLiteral("[Movaro job list journal]");
constexpr int RecordHead = 8; // length and checksum, 4 bytes each, least significant first
// What a damaged list could still hold: files far larger than any list are not read.
constexpr qint64 MaxBytes = 256 * 1024 * 1024;

int endAfter = 0;
int stepsTaken = 0;

// Steps are counted only while endAfter is above 0. _exit skips destructors and exit handlers, so
// the files are left as a sudden end would leave them. A snapshot counts 10 steps, five for each
// replaceFile, and an append counts 3.
void step() {
    if (endAfter > 0 && ++stepsTaken == endAfter) {
        ::_exit(70);
    }
}

// The common reflected CRC-32, one table lookup per byte. The table is built on the first call and
// kept. Changing the start value or the final inversion would make every existing journal record
// fail its check.
quint32 crc32(const char* data, qsizetype size) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFU;
    for (qsizetype i = 0; i < size; ++i) {
        crc = table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFFU] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFU;
}

// The byte order is fixed by the shifts and not by the machine: 513 is written as 1, 2, 0, 0.
void putNumber(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFFU);
    }
}

// Needs four readable bytes at data. It goes from the last byte down, so 1, 2, 0, 0 gives 2 * 256
// + 1 = 513. The cast to unsigned char keeps bytes above 127 from being sign-extended.
quint32 number(const char* data) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    }
    return value;
}

// Reads errno, so it has to be called before any other system call, such as close, can change it.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Writes all of `bytes`, in two halves so a test can end the process between them.
bool writeAll(int fd, const QByteArray& bytes) {
    const qsizetype half = bytes.size() / 2;
    qsizetype done = 0;
    bool halfTold = false;
    while (done < bytes.size()) {
        // For 5 bytes the first target is 2 and the second is 5. A write may take fewer bytes than
        // asked, so the loop goes on from done until the target is met. A single byte has a first
        // half of 0 and goes straight to the second target.
        const qsizetype upTo = halfTold ? bytes.size() : half;
        if (done == upTo) {
            halfTold = true;
            step();
            continue;
        }
        const ssize_t wrote =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(upTo - done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += wrote;
    }
    step();
    return true;
}

// Syncing a file does not by itself make its name durable; the folder holding the entry has to be
// synced too, which is what keeps a rename across a power loss.
bool syncFolder(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// A new file beside the old one, synced, then renamed over it: the old or the new stands.
bool replaceFile(const QString& path, const QByteArray& bytes, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray fresh = target + ".new";
    const int fd =
        ::open(fresh.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The data is synced before the rename below. In the other order, a crash could leave the
    // final name on a file whose contents never reached the disk.
    bool ok = fd >= 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (ok) {
        step();
    }
    // The error text is taken before close, which could overwrite errno.
    if (!ok && error != nullptr) {
        *error = systemError();
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (ok && ::rename(fresh.constData(), target.constData()) != 0) {
        ok = false;
        if (error != nullptr) {
            *error = systemError();
        }
    }
    if (!ok) {
        ::unlink(fresh.constData());
        return false;
    }
    step();
    syncFolder(path);
    step();
    return true;
}

// A missing file reports size 0 and then fails to open, so ok is false for it as well as for a
// file above the limit. An empty but readable file gives ok with no bytes.
QByteArray readUpTo(const QString& path, bool* ok) {
    QFile file(path);
    *ok = file.size() <= MaxBytes && file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

// One row while the journal is replayed. A row that was inserted but never put is neither filled
// nor has a problem, and readJobList leaves it out without a word.
struct Slot {
    SavedJob job;
    bool filled = false;
    QString problem;
};

struct Op {
    char kind = 0;
    int a = 0;
    int b = 0;
    int c = 0;
    QByteArray lines;
};

// The operations of one record, checked against the number of rows they meet; nothing when
// any of them does not fit (a record we did not write whole).
bool readOps(const QByteArray& payload, qsizetype rows, std::vector<Op>* ops, QDateTime* when) {
    // rows is a local running count that follows each operation, so a later one is checked against
    // the list as it will be by then. With 3 rows, "I 3 2" makes 5, and a put to row 4 after it is
    // accepted.
    qsizetype at = 0;
    while (at < payload.size()) {
        const qsizetype end = payload.indexOf('\n', at);
        if (end < 0) {
            return false;
        }
        const QList<QByteArray> words = payload.mid(at, end - at).split(' ');
        at = end + 1;
        Op op;
        // A first word that is not exactly one character becomes '?', which falls to the default
        // case and refuses the whole record.
        op.kind = words.first().size() == 1 ? words.first().at(0) : '?';
        bool ok = true;
        const auto arg = [&words, &ok](int i) {
            bool read = false;
            // A missing word, one that is not a number and a negative one all clear ok, and the
            // value returned is then not used.
            const int value = i < words.size() ? words.at(i).toInt(&read) : 0;
            ok = ok && read && value >= 0;
            return value;
        };
        switch (op.kind) {
        case 'T':
            if (words.size() == 2) {
                *when = QDateTime::fromString(QString::fromLatin1(words.at(1)), Qt::ISODate);
            }
            continue;
        case 'C':
            rows = 0;
            break;
        case 'I':
            op.a = arg(1);
            op.b = arg(2);
            ok = ok && op.b > 0 && op.a <= rows;
            rows += op.b;
            break;
        case 'R':
            op.a = arg(1);
            op.b = arg(2);
            ok = ok && op.b > 0 && op.a + op.b <= rows;
            rows -= op.b;
            break;
        case 'M':
            op.a = arg(1);
            op.b = arg(2);
            op.c = arg(3);
            // A destination inside the moved block or right after it would change nothing and is
            // refused. For rows 1 to 2 of 5, destinations 1, 2 and 3 fail, while 0, 4 and 5 pass.
            ok = ok && op.a <= op.b && op.b < rows && op.c <= rows &&
                 (op.c < op.a || op.c > op.b + 1);
            break;
        case 'P': {
            op.a = arg(1);
            const int size = arg(2);
            // at already stands behind the header line, so the job's text is the next size bytes.
            // It is taken by length and not by line, because it holds line breaks of its own.
            ok = ok && op.a < rows && at + size <= payload.size();
            if (ok) {
                op.lines = payload.mid(at, size);
                at += size;
            }
            break;
        }
        default:
            ok = false;
        }
        if (!ok) {
            return false;
        }
        ops->push_back(std::move(op));
    }
    return true;
}

// Applies checked operations to rows of any kind; `put` gives a row its job's lines.
template <typename Row, typename Put>
void apply(std::vector<Op>& ops, std::vector<Row>& rows, const Put& put) {
    for (Op& op : ops) {
        // The iterator is made afresh from begin() at each use, since an insert may move the
        // vector's storage.
        const auto at = [&rows](int row) { return rows.begin() + row; };
        switch (op.kind) {
        case 'C':
            rows.clear();
            break;
        case 'I':
            rows.insert(at(op.a), static_cast<size_t>(op.b), Row{});
            break;
        case 'R':
            rows.erase(at(op.a), at(op.a + op.b));
            break;
        case 'M':
            // Both moves are rotations of the span between block and destination. With A B C D E,
            // moving rows 1 to 2 before 5 rotates positions 1 to 4 around D and gives A D E B C.
            if (op.c > op.b) {
                std::rotate(at(op.a), at(op.b + 1), at(op.c));
            } else {
                std::rotate(at(op.c), at(op.a), at(op.b + 1));
            }
            break;
        case 'P':
            put(rows[static_cast<size_t>(op.a)], op.lines);
            break;
        default:
            break;
        }
    }
}

// Replays the sound records of `journal` over `rows`.
template <typename Row, typename Put>
void replay(const QByteArray& journal, qsizetype from, std::vector<Row>& rows, QDateTime* saved,
            const Put& put) {
    qsizetype at = from;
    // Fewer than 8 bytes left cannot hold a record head, so a tail cut off there ends the replay.
    while (journal.size() - at >= RecordHead) {
        const quint32 length = number(journal.constData() + at);
        const quint32 sum = number(journal.constData() + at + 4);
        // Compared in 64 bits before anything is read, so a damaged length cannot reach past the
        // end of the journal.
        if (length > static_cast<quint64>(journal.size() - at - RecordHead)) {
            return;
        }
        const QByteArray payload = journal.mid(at + RecordHead, length);
        if (crc32(payload.constData(), payload.size()) != sum) {
            return;
        }
        // The whole record is parsed and checked before any of it is applied. A record that does
        // not fit therefore leaves the rows as the record before it did.
        std::vector<Op> ops;
        QDateTime when;
        if (!readOps(payload, static_cast<qsizetype>(rows.size()), &ops, &when)) {
            return;
        }
        apply(ops, rows, put);
        if (when.isValid() && saved != nullptr) {
            *saved = when;
        }
        // The length covers the payload alone: a 20-byte payload moves at on by 28.
        at += RecordHead + length;
    }
}

void putSlot(Slot& slot, const QByteArray& lines) {
    // Clearing the old problem first lets a put mend a row that could not be read from the
    // snapshot.
    slot.problem.clear();
    slot.job = readJobLines(lines, &slot.problem);
    slot.filled = slot.problem.isEmpty();
}

// Used both for writing and for comparing. The closing line break is part of the match; without
// it, a generation "ab" would also accept a journal of "abc".
QByteArray journalHead(const QByteArray& generation) {
    return JournalMagic + "\nGeneration=" + generation + '\n';
}

// The lines of every job of a snapshot this writer wrote, in order, and its generation.
std::vector<QByteArray> snapshotLines(const QByteArray& snapshot, QByteArray* generation) {
    const QByteArray key = "\nGeneration=";
    // The first match is taken, and writeSnapshot puts the generation ahead of the jobs.
    const qsizetype found = snapshot.indexOf(key);
    if (found >= 0) {
        const qsizetype from = found + key.size();
        *generation = snapshot.mid(from, snapshot.indexOf('\n', from) - from);
    }
    std::vector<QByteArray> rows;
    // The line break before "[Job " belongs to the heading and not to the row before it, so each
    // slice is exactly the text that was put there and fold can write it back byte for byte. A
    // job's own lines must not contain this marker, or the row would be split.
    const QByteArray section = "\n[Job ";
    qsizetype at = snapshot.indexOf(section);
    while (at >= 0) {
        const qsizetype begin = snapshot.indexOf("]\n", at) + 2;
        const qsizetype next = snapshot.indexOf(section, begin);
        rows.push_back(snapshot.mid(begin, (next < 0 ? snapshot.size() : next) - begin));
        at = next;
    }
    return rows;
}

} // namespace

void JobListJournal::Batch::insert(int first, int count) {
    ops_ += "I " + QByteArray::number(first) + ' ' + QByteArray::number(count) + '\n';
}

void JobListJournal::Batch::remove(int first, int count) {
    ops_ += "R " + QByteArray::number(first) + ' ' + QByteArray::number(count) + '\n';
}

void JobListJournal::Batch::move(int first, int last, int destination) {
    ops_ += "M " + QByteArray::number(first) + ' ' + QByteArray::number(last) + ' ' +
            QByteArray::number(destination) + '\n';
}

void JobListJournal::Batch::clear() {
    ops_ += "C\n";
}

// The size comes first because readOps needs it to step over the job's text, which has no end
// mark.
void JobListJournal::Batch::put(int row, const QByteArray& jobLines) {
    ops_ += "P " + QByteArray::number(row) + ' ' + QByteArray::number(jobLines.size()) + '\n';
    ops_ += jobLines;
}

JobListJournal::JobListJournal(QString path)
    : path_(std::move(path)) {}

void JobListJournal::endAfterStep(int step) {
    endAfter = step;
    stepsTaken = 0;
}

bool JobListJournal::writeSnapshot(const QByteArray& jobs, QString* error) {
    // A random 64-bit number in hexadecimal; it only has to differ from that of the snapshot
    // before, so that an old journal no longer matches.
    const QByteArray generation = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray snapshot =
        jobListHead(QDateTime::currentDateTimeUtc()) + "Generation=" + generation + '\n' + jobs;
    // Until a snapshot is whole, no change is appended to any journal.
    journalBytes_ = -1;
    if (!replaceFile(path_, snapshot, error)) {
        return false;
    }
    snapshotBytes_ = snapshot.size();
    const QByteArray head = journalHead(generation);
    if (!replaceFile(jobListJournalPath(path_), head, error)) {
        return false; // the snapshot stands alone: the old journal names another generation
    }
    journalBytes_ = head.size();
    return true;
}

bool JobListJournal::append(const Batch& batch, QString* error) {
    const QByteArray payload = "T " +
                               QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() +
                               '\n' + batch.bytes();
    QByteArray record;
    // The head is the payload's length, then its checksum; neither counts the 8 bytes of the head
    // itself.
    putNumber(record, static_cast<quint32>(payload.size()));
    putNumber(record, crc32(payload.constData(), payload.size()));
    record += payload;
    const QByteArray journal = QFile::encodeName(jobListJournalPath(path_));
    // Only a journal this writer started, and whole as it left it, is written to.
    if (journalBytes_ <= 0 || QFileInfo(QFile::decodeName(journal)).size() != journalBytes_) {
        if (error != nullptr) {
            *error = QStringLiteral("the journal of the job list is not as it was written");
        }
        return false;
    }
    const int fd = ::open(journal.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // fdatasync also brings the new file size to disk, which reading the record back needs, but
    // may leave out times and the like.
    const bool ok = fd >= 0 && writeAll(fd, record) && ::fdatasync(fd) == 0;
    if (!ok && error != nullptr) {
        *error = systemError();
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (!ok) {
        // The file may now end in half a record. Replay stops there, so anything appended behind
        // it would be lost; -1 refuses appends until a new snapshot starts a new journal.
        journalBytes_ = -1;
        return false;
    }
    step();
    journalBytes_ += record.size();
    return true;
}

bool JobListJournal::fold(QString* error) {
    bool ok = false;
    const QByteArray snapshot = readUpTo(path_, &ok);
    const QByteArray journal = ok ? readUpTo(jobListJournalPath(path_), &ok) : QByteArray();
    // The sizes are compared with what this object wrote, so files that another writer has made
    // longer or shorter are not folded.
    if (!ok || snapshot.size() != snapshotBytes_ || journal.size() != journalBytes_) {
        if (error != nullptr) {
            *error = QStringLiteral("the job list is not as it was written");
        }
        journalBytes_ = -1;
        return false;
    }
    QByteArray generation;
    std::vector<QByteArray> rows = snapshotLines(snapshot, &generation);
    // Rows stay raw text here: a put replaces the text and no job is parsed. No time is asked for,
    // because writeSnapshot stamps the new file with the present one.
    replay(journal, journalHead(generation).size(), rows, nullptr,
           [](QByteArray& row, const QByteArray& lines) { row = lines; });
    QByteArray jobs = "Jobs=" + QByteArray::number(static_cast<qsizetype>(rows.size())) + '\n';
    jobs.reserve(snapshot.size() + journal.size());
    for (size_t row = 0; row < rows.size(); ++row) {
        jobs += "\n[Job " + QByteArray::number(static_cast<qsizetype>(row + 1)) + "]\n";
        jobs += rows[row];
    }
    return writeSnapshot(jobs, error);
}

void JobListJournal::remove() {
    QFile::remove(path_);
    QFile::remove(jobListJournalPath(path_));
    // A journal size of 0 makes append refuse, so the next save after a removal has to be a
    // snapshot.
    snapshotBytes_ = 0;
    journalBytes_ = 0;
}

QString jobListJournalPath(const QString& path) {
    return path + QStringLiteral(".journal");
}

bool jobListExists(const QString& path) {
    return QFile::exists(path) || QFile::exists(jobListJournalPath(path));
}

SavedJobList readJobList(const QString& path) {
    SavedJobList list;
    bool ok = false;
    const QByteArray text = readUpTo(path, &ok);
    if (!ok) {
        list.problems << QStringLiteral("the file cannot be read");
        return list;
    }
    QByteArray generation;
    QStringList problems;
    std::vector<PlacedJob> placed = parsePlacedJobs(text, &list.saved, &problems, &generation);
    // Jobs that were placed are kept even if some have problems; reading gives up only when there
    // is nothing but problems.
    if (placed.empty() && !problems.isEmpty()) {
        list.problems = problems;
        return list;
    }
    std::vector<Slot> rows;
    rows.reserve(placed.size());
    for (PlacedJob& job : placed) {
        // A job that could not be read still takes its place, since the journal names rows by
        // position and dropping one would shift every change after it.
        rows.push_back(Slot{std::move(job.job), job.problem.isEmpty(), job.problem});
    }
    const QByteArray journal = readUpTo(jobListJournalPath(path), &ok);
    const QByteArray head = journalHead(generation);
    // A snapshot without a generation takes no journal, and a missing or foreign journal leaves
    // the snapshot's rows as they are.
    if (ok && !generation.isEmpty() && journal.startsWith(head)) {
        replay(journal, head.size(), rows, &list.saved, putSlot);
    }
    // Problems are gathered after the replay, so a row that the journal removed or rewrote no
    // longer reports its old one.
    for (Slot& slot : rows) {
        if (slot.filled) {
            list.jobs.push_back(std::move(slot.job));
        } else if (!slot.problem.isEmpty()) {
            list.problems << slot.problem;
        }
    }
    return list;
}
