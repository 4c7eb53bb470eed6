#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class JobListModel;

// Keeps the job list's file up to date while rows exist: a change of the list starts a short
// delay, and what stands then is written once, so a burst of changes (100 files added, a
// profile applied to every row) costs one write. Settings written into a job's record do not
// pass through the model, so the text is also compared now and then; nothing is written
// while it is unchanged. With no rows the file is removed.
class JobListKeeper final : public QObject {
    Q_OBJECT

public:
    static constexpr int DelayMs = 200;
    static constexpr int CompareMs = 2000;

    JobListKeeper(const JobListModel& model, QString path, QObject* parent = nullptr);

    // Writes now what differs from the file.
    void saveNow();
    // A normal end: the file goes and nothing more is written.
    void discard();

    int writes() const { return writes_; }
    const QString& path() const { return path_; }

signals:
    // The file could not be written (a full or read-only disk): told once, until a write
    // succeeds again. The old file stays as it was, and every later change, and the regular
    // comparison, try again.
    void saveFailed(const QString& reason);
    void savedAgain();

private:
    void changed();

    const JobListModel& model_;
    QString path_;
    QTimer delay_;
    QTimer compare_;
    QByteArray written_; // the list part of the last text written (without the time)
    bool fileExists_ = false;
    bool discarded_ = false;
    bool failing_ = false;
    int writes_ = 0;
};
