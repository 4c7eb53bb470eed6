/*
 * Carries the choices of three combo boxes into the records of the target jobs, and shows a job's
 * values back in those boxes. User choices go through unlockedTargets(), which settles the targets
 * and keeps the rows that may change. A profile pick rewrites each record and its destination
 * cell, then runs both quality steps to set the bit rates of the levels shown. showJob() goes the
 * other way, from the record's bit rates to levels.
 */
#include "profiles/settings_band.h"

#include "dest/destination_check.h"
#include "dest/output_path.h"
#include "profiles/profile_store.h"
#include "records/job_commands.h"
#include "records/job_list_model.h"
#include "records/sound_only.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>

#include <algorithm>

SettingsBand::SettingsBand(QComboBox& profileBox, QComboBox& videoQuality, QComboBox& audioQuality,
                           QLineEdit& pathdir, const ProfileStore& profiles, JobListModel& jobs,
                           QItemSelectionModel& selection, Places places)
    : profileBox_(profileBox)
    , videoQuality_(videoQuality)
    , audioQuality_(audioQuality)
    , pathdir_(pathdir)
    , profiles_(profiles)
    , jobs_(jobs)
    , selection_(selection)
    , places_(std::move(places)) {}

QString SettingsBand::selectedProfileFile() const {
    return profiles_.profileFile(profileBox_.currentIndex());
}

QStringList SettingsBand::profileList() const {
    QStringList names;
    for (int i = 0; i < profileBox_.count(); ++i) {
        names << profileBox_.itemText(i);
    }
    return names;
}

// Can change the selection: targetJobs() selects the row of a one-job list when nothing is
// selected.
std::vector<int> SettingsBand::unlockedTargets() {
    return jobs_.changeableRows(targetJobs(jobs_, selection_));
}

void SettingsBand::profileBoxSelect() {
    // Settled before any job is left out, so a lone row still becomes selected.
    if (targetJobs(jobs_, selection_).empty()) {
        return;
    }
    const QString name = profileBox_.currentText();
    const QString file = selectedProfileFile();
    for (const int row : unlockedTargets()) {
        TStartRecord& record = jobs_.record(row);
        record.ProfileName = name;
        // Must be set before the output path is built below, which takes its extension from here.
        record.OutputExt = jobOutputExtension(record, ProfileStore::extensionOf(name));
        ProfileStore::readJobSettings(file, name, videoQuality_.currentIndex(),
                                      audioQuality_.currentIndex())
            .applyTo(record);
        record.CopyAllowed = ProfileStore::readCopyAllowed(file, name);
        // The checked folder goes back into the edit, and the path below is built from that text,
        // so what the user sees is the folder in use.
        pathdir_.setText(
            checkDestination(pathdir_.text(), places_.defaultDestination, places_.userDataDir));
        // A name the user edited gives way to one built from the source name.
        const QString path = uniqueOutputPath(
            pathdir_.text(), jobs_.cell(row, JobListModel::SourceColumn), record.OutputExt);
        record.OutputPath = path;
        jobs_.setCell(row, JobListModel::DestinationColumn, QFileInfo(path).fileName());
    }
    VQualityBtnSelect();
    AQualityBtnSelect();
}

void SettingsBand::VQualityBtnSelect() {
    const std::vector<int> rows = unlockedTargets();
    // Without a job to change, the profile file is not read at all.
    if (rows.empty()) {
        return;
    }
    const QString value = ProfileStore::readVideoBitRate(
        selectedProfileFile(), profileBox_.currentText(), videoQuality_.currentIndex());
    for (const int row : rows) {
        jobs_.record(row).VBR = value;
    }
}

void SettingsBand::AQualityBtnSelect() {
    const std::vector<int> rows = unlockedTargets();
    if (rows.empty()) {
        return;
    }
    const QString value = ProfileStore::readAudioBitRate(
        selectedProfileFile(), profileBox_.currentText(), audioQuality_.currentIndex());
    for (const int row : rows) {
        jobs_.record(row).ABR = value;
    }
}

void SettingsBand::showJob(const TStartRecord& record) {
    profileBox_.setCurrentIndex(ProfileStore::positionOf(profileList(), record.ProfileName));
    // File and section both follow the profile box, so they are read after it has been set. For a
    // profile that is gone they belong to position -1 and an empty name.
    const QString file = selectedProfileFile();
    const QString section = profileBox_.currentText();
    videoQuality_.setCurrentIndex(ProfileStore::videoQualityOf(file, section, record.VBR));
    audioQuality_.setCurrentIndex(ProfileStore::audioQualityOf(file, section, record.ABR));
}
