#pragma once

#include "profiles/library_file.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class TSettingFrm;
}
class DialogRunner;
class ProfileStore;
class Prompter;
class QComboBox;
class TsaveasFrm;
struct TStartRecord;

// The folders the dialog works with, handed over before each showing.
struct SettingFrmFolders final {
    QString ExeDir;
    QString ConfigIni;
    QString UserProfileIni;
    QString ProfileDir; // where Save As puts library files
    // Files of ProfileDir that no profile may replace (UserProfileIni, DestinationIni).
    QStringList reservedFileNames;
};

// The Advanced Profile Settings dialog: the eight encoding settings of a job as lists filled
// from a profile's library file, a profile list to pick another profile from, Default, and
// Save As, which writes the lists as a new user profile. The dialog changes no job itself:
// the caller applies its lists after OK.
class TSettingFrm final : public QDialog {
    Q_OBJECT

public:
    // The Save As dialog and the rest outlive this dialog.
    TSettingFrm(Prompter& prompter, DialogRunner& dialogs, TsaveasFrm& saveasFrm,
                QWidget* parent = nullptr);
    ~TSettingFrm() override;

    // Before each showing: the folders, ProfilesChanged cleared, a copy of the main profile
    // list with the given position chosen (-1: none).
    void prepare(const SettingFrmFolders& folders, const QStringList& profileList, int position);

    // Set by a successful Save As: the main window then takes over profileList().
    bool ProfilesChanged() const { return profilesChanged_; }
    QStringList profileList() const;
    QComboBox& profileComBox() const;
    QComboBox& list(LibraryList which) const;

    // The eight lists as a library file holds them, and back.
    LibraryLists lists() const;
    void setLists(const LibraryLists& lists);
    // The bit rates, frame rate, sample rate and channels of the job, each chosen ignoring
    // letter case, or no item when the list does not offer the job's value; and its cover.
    void showJobValues(const TStartRecord& record);
    // Whether the outputs get a cover picture (CoverBox); a profile's own setting is shown
    // when it is picked or Default is pressed, and Save As stores it.
    bool cover() const;

    // Handlers.
    void profileComBoxSelect(int position);
    void defaultBtnClick();
    void saveasBtnClick();
    // Closes with OK unless the typed resolution is refused.
    void okBtnClick();

private:
    ProfileStore store() const;
    // Loads the lists from the library file of a position; false after telling the user.
    bool loadListsOf(int position);
    void showProfileCover(int position);
    bool resolutionAccepted();

    std::unique_ptr<Ui::TSettingFrm> ui;
    Prompter& prompter_;
    DialogRunner& dialogs_;
    TsaveasFrm& saveasFrm_;
    SettingFrmFolders folders_;
    bool profilesChanged_ = false;
};
