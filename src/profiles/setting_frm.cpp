/*
 * Fills eight combo boxes from a profile's library file, lets the user change them and writes them
 * out as a new or replaced user profile. Picking a profile and pressing Default both go through
 * loadListsOf(), which touches the lists after the file has been read. prepare() must run first,
 * since store() is built from the folders it keeps. Save As repeats the name dialog until a name
 * is accepted or the user gives up, then writes the library file and after it the profile that
 * names it. OK and Save As share one check of the resolution text.
 */
#include "profiles/setting_frm.h"

#include "ui_setting_frm.h"

#include "platform/accessible_names.h"
#include "platform/dialog_look.h"
#include "platform/dialog_runner.h"
#include "platform/prompter.h"
#include "profiles/profile_keys.h"
#include "profiles/profile_store.h"
#include "profiles/resolution_text.h"
#include "profiles/save_as_name.h"
#include "profiles/saveas_frm.h"
#include "records/start_record.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>

namespace {

const QString LibraryMissingOnPick =
    QStringLiteral("Cannot found  library file for selected profile!");
const QString ReplaceQuestion = QStringLiteral("Would you like to replace the existing profile  ");

// Chooses the item equal to the value ignoring letter case, or none.
void chooseValue(QComboBox& list, const QString& value) {
    // findText() gives -1 when nothing matches, and setCurrentIndex(-1) then clears the choice, so
    // no value of an earlier job stays on show.
    list.setCurrentIndex(list.findText(value, Qt::MatchFixedString));
}

} // namespace

TSettingFrm::TSettingFrm(Prompter& prompter, DialogRunner& dialogs, TsaveasFrm& saveasFrm,
                         QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TSettingFrm>())
    , prompter_(prompter)
    , dialogs_(dialogs)
    , saveasFrm_(saveasFrm) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    connect(ui->profileComBox, &QComboBox::activated, this, &TSettingFrm::profileComBoxSelect);
    connect(ui->defaultBtn, &QPushButton::clicked, this, &TSettingFrm::defaultBtnClick);
    connect(ui->saveasBtn, &QPushButton::clicked, this, &TSettingFrm::saveasBtnClick);
    connect(ui->okBtn, &QPushButton::clicked, this, &TSettingFrm::okBtnClick);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    giveAccessibleNames(*this);
}

TSettingFrm::~TSettingFrm() = default;

void TSettingFrm::prepare(const SettingFrmFolders& folders, const QStringList& profileList,
                          int position) {
    folders_ = folders;
    profilesChanged_ = false;
    ui->profileComBox->clear();
    ui->profileComBox->addItems(profileList);
    // An index set from code does not emit activated, so profileComBoxSelect() does not run and no
    // library file is loaded here.
    ui->profileComBox->setCurrentIndex(position);
}

QStringList TSettingFrm::profileList() const {
    QStringList names;
    for (int i = 0; i < ui->profileComBox->count(); ++i) {
        names << ui->profileComBox->itemText(i);
    }
    return names;
}

QComboBox& TSettingFrm::profileComBox() const {
    return *ui->profileComBox;
}

QComboBox& TSettingFrm::list(LibraryList which) const {
    // Indexed by LibraryList, so the order here must be the enum's order; a swapped pair would
    // show and save one setting under another's name.
    QComboBox* const lists[LibraryListCount] = {
        ui->VresolutionCombox, ui->VframeRateCombox, ui->VBitRateCombox,    ui->VencoderCombox,
        ui->AencoderCombox,    ui->AChannelCombox,   ui->AsampleRateCombox, ui->ABitRateCombox,
    };
    return *lists[which];
}

LibraryLists TSettingFrm::lists() const {
    LibraryLists result;
    for (int which = 0; which < LibraryListCount; ++which) {
        const QComboBox& box = list(static_cast<LibraryList>(which));
        ListState& state = result[static_cast<size_t>(which)];
        for (int i = 0; i < box.count(); ++i) {
            state.items << box.itemText(i);
        }
        // A typed resolution chooses the item it spells, if any.
        state.selected = box.isEditable() ? box.findText(box.currentText(),
                                                         Qt::MatchExactly | Qt::MatchCaseSensitive)
                                          : box.currentIndex();
        // Kept beside the index because a typed size may match no item: "333x222" typed into a
        // list without it gives selected -1 and this text, and setLists() puts both back.
        state.text = box.currentText();
        state.enabled = box.isEnabled();
    }
    return result;
}

void TSettingFrm::setLists(const LibraryLists& lists) {
    for (int which = 0; which < LibraryListCount; ++which) {
        QComboBox& box = list(static_cast<LibraryList>(which));
        const ListState& state = lists[static_cast<size_t>(which)];
        box.clear();
        box.addItems(state.items);
        box.setCurrentIndex(state.selected);
        if (box.isEditable()) {
            // Must follow setCurrentIndex(), which puts the chosen item's text, or nothing for -1,
            // into the edit and would wipe out a typed size.
            box.setEditText(state.text);
        }
        box.setEnabled(state.enabled);
    }
}

// Leaves the resolution and both encoder lists untouched, so they keep what setLists() or the user
// last put there.
void TSettingFrm::showJobValues(const TStartRecord& record) {
    chooseValue(*ui->VBitRateCombox, record.VBR);
    chooseValue(*ui->ABitRateCombox, record.ABR);
    chooseValue(*ui->VframeRateCombox, record.VFR);
    chooseValue(*ui->AsampleRateCombox, record.ASR);
    chooseValue(*ui->AChannelCombox, record.AC);
    ui->CoverBox->setChecked(record.Cover);
}

bool TSettingFrm::cover() const {
    return ui->CoverBox->isChecked();
}

// The item's text is also the section name in the profile file, so file and section must be taken
// from the same position.
void TSettingFrm::showProfileCover(int position) {
    ui->CoverBox->setChecked(ProfileStore::readCover(store().profileFile(position),
                                                     ui->profileComBox->itemText(position)));
}

// Built anew on each call, so it follows the folders of the latest prepare() and nothing has to be
// refreshed when they change.
ProfileStore TSettingFrm::store() const {
    return ProfileStore(folders_.ExeDir, folders_.ConfigIni, folders_.UserProfileIni);
}

bool TSettingFrm::loadListsOf(int position) {
    const QString path = store().libraryFilePath(position, ui->profileComBox->itemText(position),
                                                 ProfileLongValueBuffer);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        prompter_.message(LibraryMissingOnPick);
        return false;
    }
    QString error;
    const auto loaded = readLibraryFile(path, &error);
    if (!loaded) {
        prompter_.error(error);
        return false;
    }
    // Reached once the file has been read without an error; after either failure above the lists
    // keep their former contents.
    setLists(*loaded);
    return true;
}

void TSettingFrm::profileComBoxSelect(int position) {
    if (!loadListsOf(position)) {
        return;
    }
    showProfileCover(position);
    const QString multi = ProfileStore::readResolutionMulti(store().profileFile(position),
                                                            ui->profileComBox->itemText(position),
                                                            ProfileLongValueBuffer);
    // Has to come after loadListsOf(), which sets the enabled state from the library file. This
    // step can switch the list on but not off: with any other value the loaded state stands.
    if (multi == QStringLiteral("T")) {
        ui->VresolutionCombox->setEnabled(true);
    }
}

void TSettingFrm::defaultBtnClick() {
    // Reading the chosen profile's library file again is what drops the user's changes to the
    // lists; the cover follows only when that worked.
    if (loadListsOf(ui->profileComBox->currentIndex())) {
        showProfileCover(ui->profileComBox->currentIndex());
    }
}

// Judges the text and not the index, so a size that came from a library file is held to the same
// rules as a typed one. "5000*720", for example, has the right form but is refused because 5000 is
// above 4096.
bool TSettingFrm::resolutionAccepted() {
    if (isAcceptedResolution(ui->VresolutionCombox->currentText())) {
        return true;
    }
    prompter_.message(ResolutionRefusal);
    return false;
}

void TSettingFrm::okBtnClick() {
    if (resolutionAccepted()) {
        accept();
    }
}

void TSettingFrm::saveasBtnClick() {
    // A profile would hand a refused size to every job that chooses it.
    if (!resolutionAccepted()) {
        return;
    }
    const int basePosition = ui->profileComBox->currentIndex();
    // Built once ahead of the loop, which adds to the profile list just before it returns, so each
    // round judges the name against the same list.
    SaveAsContext context;
    context.profileList = profileList();
    context.baseName = ui->profileComBox->currentText();
    context.profileDir = folders_.ProfileDir;
    context.userProfileIni = folders_.UserProfileIni;
    context.reservedFileNames = folders_.reservedFileNames;
    for (;;) {
        // In front of this dialog, across its middle.
        saveasFrm_.move(frameGeometry().center() - saveasFrm_.rect().center());
        keepInFrontOf(saveasFrm_, *this);
        if (dialogs_.run(saveasFrm_) != QDialog::Accepted) {
            return;
        }
        const QString typed = saveasFrm_.profileEdit1().text();
        const SaveAsName verdict = checkSaveAsName(typed, context);
        if (verdict.outcome == SaveAsName::Outcome::Empty) {
            return;
        }
        if (verdict.outcome != SaveAsName::Outcome::Accepted) {
            prompter_.message(verdict.refusal);
            // Back to the name dialog, whose edit still holds the refused name for correcting.
            continue;
        }
        // A no here asks for another name; it does not give up the save.
        if (verdict.replaces &&
            !prompter_.confirm(ReplaceQuestion + typed + QStringLiteral(" ?"))) {
            continue;
        }

        QString error;
        // One copy of the lists feeds both the library file and the profile, so the two are
        // written from the same values.
        const LibraryLists current = lists();
        // The library file goes first: if it can't be written, no profile is stored that names it.
        if (!writeLibraryFile(verdict.libraryPath, current, &error)) {
            prompter_.error(error);
            return;
        }
        const auto text = [&current](LibraryList which) {
            return current[static_cast<size_t>(which)].text;
        };
        UserProfile profile;
        profile.name = verdict.section;
        // File and section together identify the base profile, so both come from the choice made
        // before the name dialog first ran.
        profile.baseFile = store().profileFile(basePosition);
        profile.baseSection = context.baseName;
        profile.videoSize = text(ResolutionList);
        profile.frameRate = text(FrameRateList);
        profile.videoCodec = text(VideoEncoderList);
        profile.videoBitRate = text(VideoBitRateList);
        profile.audioCodec = text(AudioEncoderList);
        profile.audioBitRate = text(AudioBitRateList);
        profile.channels = text(ChannelList);
        profile.sampleRate = text(SampleRateList);
        profile.libraryFile = verdict.libraryPath;
        profile.cover = cover();
        // The whole lists go along with the chosen rates, since qualityRatesFor() needs the items
        // on offer to round High and Low to.
        profile.videoBitRates = current[static_cast<size_t>(VideoBitRateList)].items;
        profile.audioBitRates = current[static_cast<size_t>(AudioBitRateList)].items;
        if (!store().writeUserProfile(profile, &error)) {
            prompter_.error(error);
            return;
        }
        if (verdict.existingPosition < 0) {
            // Appending keeps the built-in names at the front, where checkSaveAsName() recognises
            // them by their position.
            ui->profileComBox->addItem(verdict.section);
            ui->profileComBox->setCurrentIndex(ui->profileComBox->count() - 1);
        } else {
            // The section is the existing profile's own name, so the item's text needs no change
            // even when the typed letter case differs.
            ui->profileComBox->setCurrentIndex(verdict.existingPosition);
        }
        // Set after both files are written and the list is up to date, so a failed or cancelled
        // save does not raise it. It stays set until the next prepare(), however many further
        // saves fail.
        profilesChanged_ = true;
        return;
    }
}
