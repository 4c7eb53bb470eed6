#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class JobListModel;
class ProfileStore;
class QComboBox;
class QItemSelectionModel;
class QLineEdit;
struct TStartRecord;

// The settings band of the main window: the profile box and the two quality boxes. A choice
// the user makes rewrites the settings (and, for a profile, the output names) of the target
// jobs; a row press shows a job's profile and levels without rewriting anything. The main
// window owns everything passed in; the band must not outlive any of it.
class SettingsBand final {
public:
    struct Places {
        QString defaultDestination;
        QString userDataDir;
    };
    SettingsBand(QComboBox& profileBox, QComboBox& videoQuality, QComboBox& audioQuality,
                 QLineEdit& pathdir, const ProfileStore& profiles, JobListModel& jobs,
                 QItemSelectionModel& selection, Places places);

    // The user picked a profile: each target job takes its name, extension and settings,
    // then an output path built anew from its source name; then both quality steps run.
    void profileBoxSelect();
    // The user picked a level: the level's bit rate of the profile shown goes to every
    // target job.
    void VQualityBtnSelect();
    void AQualityBtnSelect();

    // A row press: the profile box shows the job's profile (no item when it is gone), the
    // quality boxes the levels its bit rates stand for. Runs no select handler. Throws
    // ConversionError for a bit rate that is not a number with " kbps".
    void showJob(const TStartRecord& record);

    // The profile file of the profile box's position.
    QString selectedProfileFile() const;
    QStringList profileList() const;

private:
    std::vector<int> unlockedTargets();

    QComboBox& profileBox_;
    QComboBox& videoQuality_;
    QComboBox& audioQuality_;
    QLineEdit& pathdir_;
    const ProfileStore& profiles_;
    JobListModel& jobs_;
    QItemSelectionModel& selection_;
    Places places_;
};
