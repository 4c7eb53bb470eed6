/*
 * Carries a click on the settings button through to the changed jobs. settingBtnClick fills the
 * dialog from the first target job, runs it, and after OK hands the same rows to applyToJobs,
 * which edits them one by one and ends with setQualityBoxes. The main window's profile box links
 * the steps: its entries fill the dialog, and its index later picks the profile file for the
 * quality boxes. A list changed in the dialog must therefore be back in that box before
 * applyToJobs selects a position that counts in the dialog's list.
 */
#include "profiles/profile_settings_controller.h"

#include "dest/destination_check.h"
#include "dest/output_path.h"
#include "platform/dialog_look.h"
#include "platform/dialog_runner.h"
#include "platform/prompter.h"
#include "profiles/profile_keys.h"
#include "profiles/profile_store.h"
#include "profiles/saveas_frm.h"
#include "records/conversion_error.h"
#include "records/job_commands.h"
#include "records/job_list_model.h"
#include "records/sound_only.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>

#include <optional>
#include <utility>

namespace {

const QString NoFileSelected = QStringLiteral("First select a file(s)!");
const QString LibraryMissingOnOpen =
    QStringLiteral("Can't found  library file for selected profile!");

// The text a list gives a job, or nothing when it shows no item: an empty text would leave
// the job's command line without a value.
std::optional<QString> shownText(const QComboBox& list) {
    // An editable list can hold typed text that matches no item, so its text decides; a fixed list
    // shows nothing exactly when its index is -1.
    if (list.isEditable() ? list.currentText().isEmpty() : list.currentIndex() < 0) {
        return std::nullopt;
    }
    return list.currentText();
}

} // namespace

ProfileSettingsController::ProfileSettingsController(JobListModel& jobs,
                                                     QItemSelectionModel& selection,
                                                     const SettingsBandControls& band,
                                                     SettingFrmFolders folders, QString userDataDir,
                                                     Prompter& prompter, DialogRunner& dialogs,
                                                     QWidget& mainWindow)
    : jobs_(jobs)
    , selection_(selection)
    , band_(band)
    , folders_(std::move(folders))
    , userDataDir_(std::move(userDataDir))
    , prompter_(prompter)
    , dialogs_(dialogs)
    , mainWindow_(mainWindow)
    , saveasFrm_(std::make_unique<TsaveasFrm>()) {
    adoptMainWindowLook(*saveasFrm_, mainWindow_);
}

// Defined here because the header only declares TsaveasFrm, and unique_ptr needs the complete type
// to delete it.
ProfileSettingsController::~ProfileSettingsController() = default;

void ProfileSettingsController::settingBtnClick() {
    // The dialog is made at the first click and then reused. It is given the Save As dialog, which
    // is declared before it in the class and so is destroyed after it.
    if (!settingFrm_) {
        settingFrm_ = std::make_unique<TSettingFrm>(prompter_, dialogs_, *saveasFrm_);
        adoptMainWindowLook(*settingFrm_, mainWindow_);
    }
    const std::vector<int> rows = targetJobs(jobs_, selection_);
    if (rows.empty()) {
        prompter_.message(NoFileSelected);
        return;
    }
    const TStartRecord& reference = std::as_const(jobs_).record(rows.front());
    QStringList profileList;
    for (int i = 0; i < band_.profileBox.count(); ++i) {
        profileList << band_.profileBox.itemText(i);
    }
    // The position is -1 when the job's profile is no longer in the box. The library is then
    // looked for in ConfigIni under the job's profile name.
    const int position = ProfileStore::positionOf(profileList, reference.ProfileName);
    settingFrm_->prepare(folders_, profileList, position);

    const ProfileStore store(folders_.ExeDir, folders_.ConfigIni, folders_.UserProfileIni);
    const QString library =
        store.libraryFilePath(position, reference.ProfileName.text().trimmed(), ProfileValueBuffer);
    // An empty path means the profile gives no library file; a given path may also lead to a file
    // that is gone. Either way the dialog does not open.
    if (library.isEmpty() || !QFileInfo::exists(library)) {
        prompter_.message(LibraryMissingOnOpen);
        return;
    }
    QString error;
    const auto lists = readLibraryFile(library, &error);
    if (!lists) {
        prompter_.error(error);
        return;
    }
    settingFrm_->setLists(*lists);
    settingFrm_->showJobValues(reference);

    placeOnMainWindow(*settingFrm_, mainWindow_);
    // Kept before the dialog runs, because refilling the box clears its index.
    const int previous = band_.profileBox.currentIndex();
    const bool accepted = dialogs_.run(*settingFrm_) == QDialog::Accepted;
    if (settingFrm_->ProfilesChanged()) {
        takeOverProfileList(previous);
    }
    if (accepted) {
        applyToJobs(rows);
    }
}

void ProfileSettingsController::takeOverProfileList(int position) {
    // clear() drops the current index, so the position can be set only after the items are back.
    band_.profileBox.clear();
    band_.profileBox.addItems(settingFrm_->profileList());
    band_.profileBox.setCurrentIndex(position);
}

void ProfileSettingsController::applyToJobs(const std::vector<int>& rows) {
    const TSettingFrm& dialog = *settingFrm_;
    // With no profile chosen the jobs keep theirs, and the profile box its choice.
    const int position = dialog.profileComBox().currentIndex();
    const QString profileName = dialog.profileComBox().currentText();
    if (position >= 0) {
        band_.profileBox.setCurrentIndex(position);
    }
    const QString folder = resolveDestination(band_.pathdir.text(), userDataDir_);
    const ProfileStore store(folders_.ExeDir, folders_.ConfigIni, folders_.UserProfileIni);
    // The position is tested first, so without a chosen profile no file is read and copyAllowed
    // goes unused below.
    const bool copyAllowed =
        position >= 0 && ProfileStore::readCopyAllowed(store.profileFile(position), profileName);
    // Each row is edited as a copy; the model keeps its old record until storeEdit takes the new
    // one.
    for (const int row : rows) {
        // A finished job takes new settings and is converted again; the converting one not.
        TStartRecord record = std::as_const(jobs_).record(row);
        if (position >= 0) {
            record.ProfileName = profileName;
            record.CopyAllowed = copyAllowed;
            // Must follow the new ProfileName, since the whole record is handed over to find the
            // extension.
            const QString extension =
                jobOutputExtension(record, ProfileStore::extensionOf(profileName));
            // A job whose new extension is the same keeps its output path: going from ".mp4" to
            // ".mp4" does not ask uniqueOutputPath for another name.
            if (extension != record.OutputExt.text()) {
                record.OutputExt = extension;
                record.OutputPath = uniqueOutputPath(
                    folder, QFileInfo(record.SourcePath).fileName(), record.OutputExt);
            }
        }
        // The pointers lead into this row's copy, so the table is built again for each row.
        const std::pair<LibraryList, FixedText<10>*> shortFields[] = {
            {ResolutionList, &record.VideoSize},    {VideoEncoderList, &record.VideoCodec},
            {FrameRateList, &record.VFR},           {VideoBitRateList, &record.VBR},
            {AudioEncoderList, &record.AudioCodec}, {SampleRateList, &record.ASR},
            {AudioBitRateList, &record.ABR},
        };
        for (const auto& [list, field] : shortFields) {
            // A list that shows nothing leaves the job's own value in place.
            if (const auto text = shownText(dialog.list(list))) {
                *field = *text;
            }
        }
        if (const auto channels = shownText(dialog.list(ChannelList))) {
            record.AC = *channels;
        }
        record.Cover = dialog.cover();
        const EditOutcome outcome = storeEdit(jobs_, row, record);
        // The destination cell changes only with a stored record, so that the name shown agrees
        // with the path the job holds.
        if (outcome != EditOutcome::Stored && outcome != EditOutcome::Reopened) {
            continue;
        }
        const QString path = record.OutputPath;
        // The cell shows the part after the last "/": "/out/a.mp4" gives "a.mp4". Without a slash
        // lastIndexOf returns -1, and mid(0) gives the whole path.
        jobs_.setCell(row, JobListModel::DestinationColumn,
                      path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    }
    setQualityBoxes();
}

void ProfileSettingsController::setQualityBoxes() {
    const TSettingFrm& dialog = *settingFrm_;
    const ProfileStore store(folders_.ExeDir, folders_.ConfigIni, folders_.UserProfileIni);
    // After a chosen profile the box already stands on it; without one, the box's earlier choice
    // supplies the file and section to compare with.
    const QString file = store.profileFile(band_.profileBox.currentIndex());
    const QString section = band_.profileBox.currentText();
    // Both boxes share one try block: a video rate that cannot be read ends it before the audio
    // box is looked at, and the user sees the message.
    try {
        // A list that shows no bit rate leaves its quality box as it is.
        if (const auto video = shownText(dialog.list(VideoBitRateList))) {
            band_.VQualityBtn.setCurrentIndex(ProfileStore::videoQualityOf(file, section, *video));
        }
        if (const auto audio = shownText(dialog.list(AudioBitRateList))) {
            band_.AQualityBtn.setCurrentIndex(ProfileStore::audioQualityOf(file, section, *audio));
        }
    } catch (const ConversionError& error) {
        prompter_.error(error.message());
    }
}
