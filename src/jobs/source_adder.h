#pragma once

#include "profiles/job_settings.h"

#include <QDateTime>
#include <QString>

#include <functional>

class JobListModel;
class Prompter;
struct ProbeOutcome;

// What a new job takes from the window at the moment its file is added.
struct AddSettings {
    QString profileFile;  // the profile file of the selected profile list position
    QString profileName;  // the text of the profile box
    int videoQuality = 1; // item of the Video Quality box: 0 High, 1 Normal, other Low
    int audioQuality = 1;
    QString destination; // the text of the destination box; the check may change it
    QString defaultDestination;
};

// Adding a source file: the transcoder probes it, and a file it can read becomes a row of the
// job list with a record filled from the file, the profile and the destination.
class SourceAdder final {
public:
    using LogSink = std::function<void(const QString& text)>;

    SourceAdder(JobListModel& jobs, Prompter& prompter, QString exeDir, QString userDataDir,
                LogSink log);

    // The part after the probe (`FileAddition` runs the probes): refuses the file with a
    // message that says why, or appends its row. False when the file was refused (the user has
    // been told). A cancelled probe is passed over without a word. `settings.destination`
    // receives the destination text as the check left it.
    bool accept(const QString& sourcePath, const ProbeOutcome& outcome, AddSettings& settings);

    // The probe's scratch file; the Add button removes it after its files.
    QString dummyPath() const;
    const QString& exeDir() const { return exeDir_; }

private:
    void refuse(const QString& fullPath, const QString& cause = {});
    // One copy of the output extension for the jobs that have the same.
    QString sharedExtension(const QString& extension);

    JobListModel& jobs_;
    Prompter& prompter_;
    QString exeDir_;
    QString userDataDir_;
    LogSink log_;
    // The profile's settings for a new job, and whether it allows copying.
    struct ReadSettings {
        QString file;
        QString profile;
        int videoQuality = -1;
        int audioQuality = -1;
        QDateTime modified;
        qint64 size = -1;
        JobSettings settings;
        bool copyAllowed = true;
    };
    // Read once for a run of jobs with the same choice while the profile file stays as it
    // was, so those jobs share one copy of every text.
    const ReadSettings& readSettings(const AddSettings& settings);
    ReadSettings lastSettings_;
    QString lastExtension_;
};

// The "File Size" cell: whole megabytes with thousands grouped, nothing for less than half a
// megabyte, then " MB".
QString fileSizeText(qint64 bytes);
