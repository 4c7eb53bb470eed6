#pragma once

#include "profiles/setting_frm.h"

#include <QString>

#include <memory>
#include <vector>

class DialogRunner;
class JobListModel;
class Prompter;
class QComboBox;
class QItemSelectionModel;
class QLineEdit;
class QWidget;
class TsaveasFrm;

// The main-window controls the settings dialog reads and sets.
struct SettingsBandControls final {
    QComboBox& profileBox;
    QComboBox& VQualityBtn;
    QComboBox& AQualityBtn;
    QLineEdit& pathdir;
};

// What the Advanced Profile Settings button does: opens the settings dialog for the target
// jobs and, after OK, gives all of them the chosen profile and settings and sets the quality
// boxes to match. A Save As in the dialog reaches the profile box also after Cancel. The main
// window owns everything passed in and outlives the controller.
class ProfileSettingsController final {
public:
    ProfileSettingsController(JobListModel& jobs, QItemSelectionModel& selection,
                              const SettingsBandControls& band, SettingFrmFolders folders,
                              QString userDataDir, Prompter& prompter, DialogRunner& dialogs,
                              QWidget& mainWindow);
    ~ProfileSettingsController();
    ProfileSettingsController(const ProfileSettingsController&) = delete;
    ProfileSettingsController& operator=(const ProfileSettingsController&) = delete;

    void settingBtnClick();

    // The settings dialog once made (null before the first opening), and the Save As dialog,
    // made with the controller.
    TSettingFrm* settingFrm() const { return settingFrm_.get(); }
    TsaveasFrm& saveasFrm() const { return *saveasFrm_; }

private:
    // The dialog's profile list, with the position chosen again.
    void takeOverProfileList(int position);
    void applyToJobs(const std::vector<int>& rows);
    void setQualityBoxes();

    JobListModel& jobs_;
    QItemSelectionModel& selection_;
    SettingsBandControls band_;
    SettingFrmFolders folders_;
    QString userDataDir_;
    Prompter& prompter_;
    DialogRunner& dialogs_;
    QWidget& mainWindow_;
    std::unique_ptr<TsaveasFrm> saveasFrm_;
    std::unique_ptr<TSettingFrm> settingFrm_;
};
