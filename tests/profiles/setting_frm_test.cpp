// The Advanced Profile Settings dialog and Save As, opened through the settings button's
// controller over the shipped profiles, with the user's profiles in a temporary folder.
#include "fake_prompter.h"
#include "media_fixtures.h"
#include "profiles/ini_file.h"
#include "profiles/library_file.h"
#include "profiles/profile_settings_controller.h"
#include "profiles/profile_store.h"
#include "profiles/saveas_frm.h"
#include "profiles/setting_frm.h"
#include "qt_printers.h"
#include "records/job_list_model.h"
#include "scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Builtin0 = QStringLiteral("iPod MPEG-4 320x240 (*.mp4)");
const QString ResolutionRefused = QStringLiteral(
    "The resolution must be Auto, or width*height or widthxheight (such as 320*240 or 400x300) "
    "with whole numbers from 16 to 4096.");
const QString BuiltInRefused =
    QStringLiteral("Default profile can't be overwritten, please use another name.");

// Finds a list by the object name the dialog gives it. The function returns a reference, so a
// missing list can't be reported as null. ASSERT_ macros only work in functions that return void,
// so it records a failure and throws, which ends the script at once.
QComboBox& box(QDialog& d, const char* name) {
    auto* widget = d.findChild<QComboBox*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        ADD_FAILURE() << "no list " << name;
        throw std::runtime_error(name);
    }
    return *widget;
}

// Clicks a button by object name. click() runs the connected slots before it returns, so a press
// of "saveasBtn" comes back only after the whole name dialog exchange, and a script can check the
// outcome on the next line. A missing button ends press() only, and the calling script goes on.
void press(QDialog& d, const char* name) {
    auto* button = d.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// Matches the whole text with case, so "1500 KBPS" would not find "1500 kbps". Setting the index
// from code does not emit activated(); where a test needs the reaction to a user's pick it must
// use pick().
void choose(QComboBox& list, const QString& text) {
    const int index = list.findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list.setCurrentIndex(index);
}

// The user picks a profile in the dialog's profile list.
void pick(QDialog& d, const QString& profile) {
    QComboBox& list = box(d, "profileComBox");
    choose(list, profile);
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // signal is sent by hand to make the dialog react to the pick.
    emit list.activated(list.currentIndex());
}

// Each test fills jobs_, marks target rows in selection_, queues scripts in dialogs_ and calls
// settingBtnClick(). Each dialog that opens takes the next script from the front of the queue, and
// that script acts as the user. A name dialog opened from within a settings script therefore takes
// the script queued right after it. Afterwards the test reads the jobs, the two quality boxes, the
// profile box and the files under temp_.
class SettingFrmTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works without the shipped
    // profiles or a writable temporary folder.
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        ASSERT_FALSE(exeDir_.isEmpty()) << "MOVARO_EXE_DIR is not set";
        ASSERT_TRUE(QDir().mkpath(profileDir()));
        ASSERT_TRUE(QDir().mkpath(outDir()));
        // The position check in the first test is worked out from these four numbers; change both
        // together.
        main_.setGeometry(249, 113, 795, 562);
        for (QComboBox* quality : {&VQualityBtn_, &AQualityBtn_}) {
            quality->addItems(
                {QStringLiteral("High"), QStringLiteral("Normal"), QStringLiteral("Low")});
            // Both levels start at Normal, so a later High or Low shows that OK moved them. A test
            // that expects a level to stay put sets another one first.
            quality->setCurrentIndex(1);
        }
        pathdir_.setText(outDir());
        reloadProfileBox();
        makeController(profileDir());
    }

    QString profileDir() const { return temp_.filePath(QStringLiteral("profile")); }
    QString outDir() const { return temp_.filePath(QStringLiteral("out")); }
    QString userProfileIni() const { return profileDir() + QStringLiteral("/userprofile.ini"); }
    // Built anew on each call, so a caller works with a fresh object after a test has changed the
    // user's profile file.
    ProfileStore store() const {
        return ProfileStore(exeDir_, exeDir_ + QStringLiteral("/Config/config.ini"),
                            userProfileIni());
    }

    // Can be called again to replace the controller. Only the library folder varies: the user's
    // profile file stays in profileDir(), which lets a test make library files fail while profile
    // keys could still be written.
    void makeController(const QString& libraryDir) {
        // The two names at the end are files of the program itself that share the folder with the
        // library files. Save As must refuse them as profile names, or a library file would be
        // written over one of them.
        SettingFrmFolders folders{
            exeDir_,
            store().configIni(),
            userProfileIni(),
            libraryDir,
            {QStringLiteral("userprofile.ini"), QStringLiteral("destination.ini")}};
        controller_ = std::make_unique<ProfileSettingsController>(
            jobs_, selection_,
            SettingsBandControls{profileBox_, VQualityBtn_, AQualityBtn_, pathdir_}, folders,
            temp_.path(), prompter_, dialogs_, main_);
    }

    // Needed after addUserProfile(), because the box was filled in SetUp, before those sections
    // existed. The choice goes back to the first built-in profile.
    void reloadProfileBox() {
        profileBox_.clear();
        profileBox_.addItems(store().loadProfileList());
        profileBox_.setCurrentIndex(0);
    }

    // A job of the first built-in profile, as adding a file makes it.
    int addRow(const QString& name) {
        // The rates, 1000 and 128 kbps, are the profile's own Normal rates, so an untouched job
        // sits at the Normal level. The source file is never created; only its path is recorded.
        auto r = std::make_unique<TStartRecord>();
        r->SourcePath = QStringLiteral("/videos/") + name + QStringLiteral(".flv");
        r->ProfileName = Builtin0;
        r->OutputExt = QStringLiteral(".mp4");
        r->VideoSize = QStringLiteral("320*240");
        r->VFR = QStringLiteral("Auto");
        r->VideoCodec = QStringLiteral("mpeg4");
        r->VBR = QStringLiteral("1000 kbps");
        r->ASR = QStringLiteral("44100 Hz");
        r->AC = QStringLiteral("2 Channels Stereo");
        r->AudioCodec = QStringLiteral("libfaac");
        r->ABR = QStringLiteral("128 kbps");
        r->OutputPath = outDir() + QLatin1Char('/') + name + QStringLiteral(".mp4");
        // The model takes ownership of the record, so r is empty afterwards. Later changes go
        // through job() with the row returned here.
        return jobs_.appendRow({name, {}, {}, name + QStringLiteral(".mp4"), JobStatus::Ready},
                               std::move(r));
    }

    // Adds to the selection without clearing it, so repeated calls accumulate. The Rows flag marks
    // the whole row, which isRowSelected() needs to answer true.
    void select(std::initializer_list<int> rows) {
        for (int row : rows) {
            selection_.select(jobs_.index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Hands out the model's own record, so a test can plant a value directly. Copy it, as the
    // tests do for their before values, to keep a state for comparison.
    TStartRecord& job(int row) { return jobs_.record(row); }

    // A user profile section and its library file: the first built-in's lists, with the
    // Resolution list enabled or not.
    void addUserProfile(const QString& name, const QString& resolutionMulti, bool resolutionEnabled,
                        bool withLibrary = true) {
        // The file is named after the first word of the profile name: "Wide (*.m4v)" gives
        // profile/Wide. Two test profiles that start with the same word would share a file.
        const QString library =
            profileDir() + QLatin1Char('/') + name.section(QLatin1Char(' '), 0, 0);
        auto lists =
            readLibraryFile(exeDir_ + QStringLiteral("/Config/ipod-mpeg4-320x240.library"));
        ASSERT_TRUE(lists.has_value());
        (*lists)[ResolutionList].enabled = resolutionEnabled;
        // Without the file, the section below still names its path, which makes a profile that is
        // listed but can't be loaded.
        if (withLibrary) {
            ASSERT_TRUE(writeLibraryFile(library, *lists));
        }
        const IniFile ini(userProfileIni());
        // The profile's Normal video rate is 512 kbps, while the copied lists still choose 1000
        // kbps. The gap is deliberate: it shows which of the two the quality box is measured
        // against.
        ASSERT_TRUE(ini.writeString(name, QStringLiteral("VBRN"), QStringLiteral("512 kbps")));
        // "T" opens the Resolution list even when the library file stores it disabled; with "F"
        // the stored state counts.
        ASSERT_TRUE(ini.writeString(name, QStringLiteral("ResolutionMuti"), resolutionMulti));
        ASSERT_TRUE(ini.writeString(name, QStringLiteral("filename"), library));
    }

    // Opens Save As from the settings dialog with these names typed in turn; the last answer
    // of the name dialog is Cancel unless a name was accepted.
    static void saveAs(ScriptedDialogs& dialogs, const QStringList& names) {
        // Only queues the scripts, one per name; nothing opens here. The script that presses
        // "saveasBtn" must stand before these in the queue.
        for (const QString& name : names) {
            // The name is captured by value because the script runs long after the loop variable
            // is gone.
            dialogs.scripts.push_back([name](QDialog& d) {
                d.findChild<QLineEdit*>(QStringLiteral("profileEdit1"))->setText(name);
                press(d, "okBtn");
            });
        }
    }

    // Declared first so that it is destroyed last: the folder is removed only after the controller
    // and widgets that work with it are gone.
    QTemporaryDir temp_;
    const QString exeDir_ = fixtures::exeDir();
    // Parent of the boxes below, so it must be declared before them. Members are destroyed in
    // reverse order, so each child detaches itself first and the parent never tries to delete an
    // object that is not on the heap.
    QWidget main_;
    QComboBox profileBox_{&main_};
    QComboBox VQualityBtn_{&main_};
    QComboBox AQualityBtn_{&main_};
    QLineEdit pathdir_{&main_};
    JobListModel jobs_;
    // Refers to jobs_, so it must come after it.
    QItemSelectionModel selection_{&jobs_};
    FakePrompter prompter_;
    ScriptedDialogs dialogs_;
    // Last, because it is built over the members above and has to be destroyed before them.
    std::unique_ptr<ProfileSettingsController> controller_;
};

// Three clicks take the three ways in: several rows and none selected, a selected job whose
// profile has no library file, and a single row that needs no selection.
TEST_F(SettingFrmTest, OpensForTheFirstTargetJobOrSaysWhyNot) {
    addRow(QStringLiteral("a"));
    addRow(QStringLiteral("b"));
    controller_->settingBtnClick();
    EXPECT_EQ(prompter_.texts(QStringLiteral("message")),
              QStringList{QStringLiteral("First select a file(s)!")});

    // A profile whose library file is gone: the dialog does not open.
    addUserProfile(QStringLiteral("Gone (*.mp4)"), QStringLiteral("F"), false, false);
    reloadProfileBox();
    // The job spells its profile in another case than the section "Gone (*.mp4)". The message
    // expected below is the one about the library file, so the case does not matter for the
    // lookup.
    job(1).ProfileName = QStringLiteral("gone (*.MP4)");
    select({1});
    controller_->settingBtnClick();
    EXPECT_EQ(prompter_.texts(QStringLiteral("message")).last(),
              QStringLiteral("Can't found  library file for selected profile!"));
    // Covers both clicks so far: neither the missing selection nor the missing library file may
    // open a dialog.
    EXPECT_TRUE(dialogs_.opened.empty());

    // The only row is taken when none is selected.
    jobs_.removeRowsAt({1});
    controller_->settingBtnClick();
    ASSERT_EQ(dialogs_.names(), std::vector<QString>{QStringLiteral("TSettingFrm")});
    // Taking the only row also selects it, so the user can see which job the dialog is for.
    EXPECT_TRUE(selection_.isRowSelected(0, {}));
    // The dialog is centred across the main window and set 94 pixels below its top. With a width
    // of 395, x would be 249 + (795 - 395) / 2 = 449; y is 113 + 94 = 207.
    EXPECT_EQ(dialogs_.opened[0].pos,
              QPoint(249 + (795 - controller_->settingFrm()->width()) / 2, 113 + 94));
}

// The dialog shows the first selected job, and OK writes everything shown into all the selected
// ones, not just the list that was changed. Rows 1 and 2 start at 1000 kbps and Auto and must end
// with row 0's 1500 kbps and 25.
TEST_F(SettingFrmTest, ShowsTheJobsValuesAndOkWritesThemIntoEveryTargetJob) {
    for (const char* name : {"a", "b", "c", "d"}) {
        addRow(QString::fromLatin1(name));
    }
    // These values differ from the list items in case only. The dialog must still find the items,
    // and OK then stores the list's spelling, "1500 kbps".
    job(0).VBR = QStringLiteral("1500 KBPS");
    job(0).VFR = QStringLiteral("25");
    job(0).ASR = QStringLiteral("22050 hz");
    job(0).AC = QStringLiteral("1 channel mono");
    job(0).ABR = QStringLiteral("96 kbps");
    select({0, 1, 2});
    // A copy, not a reference, so that the checks at the end compare the unselected row with its
    // state before the dialog.
    const TStartRecord untouched = job(3);

    dialogs_.scripts.push_back([](QDialog& d) {
        EXPECT_EQ(box(d, "profileComBox").currentText(), Builtin0);
        EXPECT_EQ(box(d, "VBitRateCombox").currentText(), QStringLiteral("1500 kbps"));
        EXPECT_EQ(box(d, "VframeRateCombox").currentText(), QStringLiteral("25"));
        EXPECT_EQ(box(d, "AsampleRateCombox").currentText(), QStringLiteral("22050 Hz"));
        EXPECT_EQ(box(d, "AChannelCombox").currentText(), QStringLiteral("1 Channel Mono"));
        EXPECT_EQ(box(d, "ABitRateCombox").currentText(), QStringLiteral("96 kbps"));
        // The Resolution list shows what the library file holds, as it holds it.
        EXPECT_EQ(box(d, "VresolutionCombox").currentText(), QStringLiteral("320*240"));
        EXPECT_FALSE(box(d, "VresolutionCombox").isEnabled());
        choose(box(d, "ABitRateCombox"), QStringLiteral("160 kbps"));
        press(d, "okBtn");
    });
    controller_->settingBtnClick();
    for (int row : {0, 1, 2}) {
        SCOPED_TRACE(row);
        const TStartRecord& r = job(row);
        EXPECT_EQ(r.ProfileName.text(), Builtin0);
        EXPECT_EQ(r.VideoSize.text(), QStringLiteral("320*240"));
        EXPECT_EQ(r.VFR.text(), QStringLiteral("25"));
        EXPECT_EQ(r.VideoCodec.text(), QStringLiteral("mpeg4"));
        EXPECT_EQ(r.VBR.text(), QStringLiteral("1500 kbps"));
        EXPECT_EQ(r.ASR.text(), QStringLiteral("22050 Hz"));
        EXPECT_EQ(r.AC.text(), QStringLiteral("1 Channel Mono"));
        EXPECT_EQ(r.AudioCodec.text(), QStringLiteral("libfaac"));
        EXPECT_EQ(r.ABR.text(), QStringLiteral("160 kbps"));
        // Same extension: the output path stays.
        EXPECT_EQ(r.OutputPath.text(), outDir() + QLatin1Char('/') +
                                           jobs_.cell(row, JobListModel::SourceColumn) +
                                           QStringLiteral(".mp4"));
    }
    EXPECT_EQ(job(3).VBR.text(), untouched.VBR.text());
    EXPECT_EQ(job(3).ABR.text(), untouched.ABR.text());
    EXPECT_EQ(job(3).VFR.text(), untouched.VFR.text());
    // Against the profile's Normal rates of 1000 and 128 kbps.
    EXPECT_EQ(VQualityBtn_.currentText(), QStringLiteral("High"));
    // The video rate went from 1000 to 1500 and the audio rate from 128 to 160, both above Normal.
    EXPECT_EQ(AQualityBtn_.currentText(), QStringLiteral("High"));
}

// New settings for a finished job convert it again; the job converting keeps its own, and a
// finished job whose settings come back the same stays finished.
TEST_F(SettingFrmTest, OkConvertsFinishedJobsAgainAndLeavesTheConvertingOne) {
    for (const char* name : {"done", "running", "same"}) {
        addRow(QString::fromLatin1(name));
    }
    jobs_.setCell(0, JobListModel::StatusColumn, JobStatus::Done);
    jobs_.setCell(1, JobListModel::StatusColumn, QStringLiteral("40%"));
    // The converting mark is set apart from the "40%" text in the status cell, so the row has
    // both, as a job under way would.
    jobs_.setConverting(1, true);
    jobs_.setCell(2, JobListModel::StatusColumn, JobStatus::Done);
    // This job already holds the value the script is about to choose, and its other fields equal
    // the first job's. OK therefore changes nothing in it, and its status must stay Done.
    job(2).ABR = QStringLiteral("160 kbps");
    select({0, 1, 2});
    dialogs_.scripts.push_back([](QDialog& d) {
        choose(box(d, "ABitRateCombox"), QStringLiteral("160 kbps"));
        press(d, "okBtn");
    });
    controller_->settingBtnClick();
    EXPECT_EQ(job(0).ABR.text(), QStringLiteral("160 kbps"));
    EXPECT_EQ(jobs_.cell(0, JobListModel::StatusColumn), JobStatus::Ready);
    EXPECT_EQ(job(1).ABR.text(), QStringLiteral("128 kbps"));
    EXPECT_EQ(jobs_.cell(1, JobListModel::StatusColumn), QStringLiteral("40%"));
    EXPECT_EQ(jobs_.cell(2, JobListModel::StatusColumn), JobStatus::Done);
}

// Values that are in no list leave the list at index -1. OK must skip such a field in every target
// job, not blank it, and not copy the first job's odd value into the others.
TEST_F(SettingFrmTest, AListShowingNoItemLeavesThatFieldAsItWas) {
    addRow(QStringLiteral("a"));
    addRow(QStringLiteral("b"));
    job(0).VBR = QStringLiteral("777 kbps");
    job(0).AC = QStringLiteral("6 Channels");
    job(0).VFR = QStringLiteral("7");
    // Differs from both the first job's 777 and the profile's 1000, so either one reaching this
    // job would show.
    job(1).VBR = QStringLiteral("512 kbps");
    select({0, 1});
    // Moved off Normal beforehand, so that a wrong reset of the video level to Normal would be
    // noticed.
    VQualityBtn_.setCurrentIndex(2);
    dialogs_.scripts.push_back([](QDialog& d) {
        EXPECT_EQ(box(d, "VBitRateCombox").currentIndex(), -1);
        EXPECT_EQ(box(d, "AChannelCombox").currentIndex(), -1);
        EXPECT_EQ(box(d, "VframeRateCombox").currentIndex(), -1);
        choose(box(d, "ABitRateCombox"), QStringLiteral("64 kbps"));
        press(d, "okBtn");
    });
    controller_->settingBtnClick();
    EXPECT_TRUE(prompter_.texts(QStringLiteral("error")).isEmpty());
    EXPECT_EQ(job(0).VBR.text(), QStringLiteral("777 kbps"));
    EXPECT_EQ(job(0).AC.text(), QStringLiteral("6 Channels"));
    EXPECT_EQ(job(0).VFR.text(), QStringLiteral("7"));
    EXPECT_EQ(job(1).VBR.text(), QStringLiteral("512 kbps"));
    EXPECT_EQ(job(1).AC.text(), QStringLiteral("2 Channels Stereo"));
    EXPECT_EQ(job(1).VFR.text(), QStringLiteral("Auto"));
    EXPECT_EQ(job(0).ABR.text(), QStringLiteral("64 kbps"));
    EXPECT_EQ(job(1).ABR.text(), QStringLiteral("64 kbps"));
    // No video bit rate shown: its quality box stays; the audio one follows 64 kbps.
    EXPECT_EQ(VQualityBtn_.currentText(), QStringLiteral("Low"));
    EXPECT_EQ(AQualityBtn_.currentText(), QStringLiteral("Low"));
}

// Two openings, one ended by the cancel button and one by the window's close. Both have changed
// lists at that moment, and neither may touch the job or the quality boxes.
TEST_F(SettingFrmTest, DefaultRestoresTheLibraryAndCancelChangesNoJob) {
    const int row = addRow(QStringLiteral("a"));
    job(row).VBR = QStringLiteral("1500 kbps");
    const TStartRecord before = job(row);
    dialogs_.scripts.push_back([](QDialog& d) {
        choose(box(d, "ABitRateCombox"), QStringLiteral("32 kbps"));
        press(d, "defaultBtn");
        // The library file's own choices, not the job's.
        EXPECT_EQ(box(d, "VBitRateCombox").currentText(), QStringLiteral("1000 kbps"));
        EXPECT_EQ(box(d, "ABitRateCombox").currentText(), QStringLiteral("128 kbps"));
        choose(box(d, "VframeRateCombox"), QStringLiteral("15"));
        // BitBtn3 is the settings dialog's cancel button; the name dialog's is called cancelBtn.
        press(d, "BitBtn3");
    });
    dialogs_.scripts.push_back([](QDialog& d) {
        choose(box(d, "VframeRateCombox"), QStringLiteral("15"));
        d.close(); // the title bar's close button
    });
    controller_->settingBtnClick();
    controller_->settingBtnClick();
    EXPECT_EQ(job(row).VBR.text(), before.VBR.text());
    EXPECT_EQ(job(row).VFR.text(), before.VFR.text());
    EXPECT_EQ(job(row).ABR.text(), before.ABR.text());
    EXPECT_EQ(VQualityBtn_.currentText(), QStringLiteral("Normal"));
}

// Runs every text through OK within one opening, then checks that none of the accepted ones
// reached the job, because the dialog finally ended as cancelled. A second opening shows that an
// accepted size does arrive.
TEST_F(SettingFrmTest, TypedResolutionIsCheckedOnOk) {
    const int row = addRow(QStringLiteral("a"));
    struct Case {
        const char* text;
        bool accepted;
    };
    // 16 and 4096 are the last accepted numbers, 15 and 4097 the first refused. Letter case
    // counts: "x" and "Auto" pass, "X" and "auto" don't. A leading zero passes, a leading blank
    // doesn't. "<=1280*720" is exactly ten characters long, while "<=1920*1080" has eleven and is
    // refused although its numbers are in range.
    const Case cases[] = {
        {"Auto", true},
        {"320*240", true},
        {"400x300", true},
        {"16*16", true},
        {"4096x4096", true},
        {"0320*240", true},
        {"320*", false},
        {"0*240", false},
        {"abc", false},
        {"10000*10000", false},
        {"15*240", false},
        {"320*4097", false},
        {"", false},
        {"320X240", false},
        {" 320*240", false},
        {"320*240*2", false},
        {"-320*240", false},
        {"auto", false},
        // A box to shrink into, within the job's ten characters.
        {"<=1280*720", true},
        {"<=640x360", true},
        {"<=1920*1080", false},
        {"<=", false},
        {"=<1280*720", false},
        {"<=Auto", false},
    };
    dialogs_.scripts.push_back([&](QDialog& d) {
        QComboBox& resolution = box(d, "VresolutionCombox");
        for (const Case& c : cases) {
            resolution.setEditText(QString::fromLatin1(c.text));
            // An accepted case leaves the result at Accepted, which would make a refusal right
            // after it look like an acceptance. Resetting it makes each press count for itself.
            d.setResult(QDialog::Rejected);
            // Counted anew for each case: a refusal must add exactly one message and an acceptance
            // none.
            const qsizetype messages = prompter_.texts(QStringLiteral("message")).size();
            press(d, "okBtn");
            EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted) << c.text;
            const QStringList shown = prompter_.texts(QStringLiteral("message"));
            EXPECT_EQ(shown.size(), messages + (c.accepted ? 0 : 1)) << c.text;
            if (!c.accepted && !shown.isEmpty()) {
                EXPECT_EQ(shown.last(), ResolutionRefused);
            }
        }
        // Nor is a refused size saved as a profile: Save As does not ask for a name.
        const qsizetype messages = prompter_.texts(QStringLiteral("message")).size();
        // The edit box still holds the last case, "<=Auto", which is refused.
        press(d, "saveasBtn");
        EXPECT_EQ(prompter_.texts(QStringLiteral("message")).size(), messages + 1);
        // The last word is the user's: a refused text, then Cancel.
        d.setResult(QDialog::Rejected);
    });
    controller_->settingBtnClick();
    EXPECT_EQ(job(row).VideoSize.text(), QStringLiteral("320*240"));
    // Checked before the second opening adds its own entry. A name dialog opened by Save As would
    // appear here.
    EXPECT_EQ(dialogs_.names(), std::vector<QString>{QStringLiteral("TSettingFrm")});
    EXPECT_FALSE(QFileInfo::exists(userProfileIni()));

    dialogs_.scripts.push_back([](QDialog& d) {
        box(d, "VresolutionCombox").setEditText(QStringLiteral("400x300"));
        press(d, "okBtn");
    });
    controller_->settingBtnClick();
    EXPECT_EQ(job(row).VideoSize.text(), QStringLiteral("400x300"));
}

// Walks through profiles that differ in one point each: Wide opens the Resolution list with "T",
// Narrow leaves it closed, and Gone has no library file. Each pick replaces the lists, except the
// one that fails.
TEST_F(SettingFrmTest, PickingAProfileLoadsItsListsAndOkMovesTheJobsToIt) {
    addUserProfile(QStringLiteral("Wide (*.m4v)"), QStringLiteral("T"), false);
    addUserProfile(QStringLiteral("Narrow (*.mp4)"), QStringLiteral("F"), false);
    addUserProfile(QStringLiteral("Gone (*.mp4)"), QStringLiteral("T"), false, false);
    reloadProfileBox();
    addRow(QStringLiteral("a"));
    addRow(QStringLiteral("b"));
    select({0, 1});
    {
        // An existing b.m4v takes the name that job b would get with the new extension. Leaving
        // the block closes the file.
        QFile taken(outDir() + QStringLiteral("/b.m4v"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    dialogs_.scripts.push_back([](QDialog& d) {
        QComboBox& resolution = box(d, "VresolutionCombox");
        pick(d, QStringLiteral("Wide (*.m4v)"));
        EXPECT_TRUE(resolution.isEnabled()); // "T" opens it up
        choose(box(d, "VBitRateCombox"), QStringLiteral("256 kbps"));
        pick(d, QStringLiteral("Gone (*.mp4)"));
        EXPECT_TRUE(resolution.isEnabled());
        // The failed pick of Gone leaves the lists as they were, including the 256 kbps chosen
        // under Wide.
        EXPECT_EQ(box(d, "VBitRateCombox").currentText(), QStringLiteral("256 kbps"));
        pick(d, QStringLiteral("Narrow (*.mp4)"));
        EXPECT_FALSE(resolution.isEnabled()); // its library file stores it closed
        pick(d, QStringLiteral("Wide (*.m4v)"));
        press(d, "okBtn");
    });
    controller_->settingBtnClick();
    // This wording differs from the message shown when the dialog can't open at all; the blanks
    // inside it count too.
    EXPECT_EQ(prompter_.texts(QStringLiteral("message")),
              QStringList{QStringLiteral("Cannot found  library file for selected profile!")});
    EXPECT_EQ(profileBox_.currentText(), QStringLiteral("Wide (*.m4v)"));
    EXPECT_EQ(job(0).ProfileName.text(), QStringLiteral("Wide (*.m4v)"));
    EXPECT_EQ(job(0).OutputExt.text(), QStringLiteral(".m4v"));
    EXPECT_EQ(job(0).OutputPath.text(), outDir() + QStringLiteral("/a.m4v"));
    // The job's extension changes from .mp4 to .m4v. Since b.m4v is already on disk, the name gets
    // "(new)" so that the file is not overwritten; job a has no such clash.
    EXPECT_EQ(job(1).OutputPath.text(), outDir() + QStringLiteral("/b(new).m4v"));
    EXPECT_EQ(jobs_.cell(1, JobListModel::DestinationColumn), QStringLiteral("b(new).m4v"));
    // The library's 1000 kbps against Wide's own Normal rate of 512 kbps.
    EXPECT_EQ(VQualityBtn_.currentText(), QStringLiteral("High"));
}

// A profile for today's devices offers its own codec, boxes and constant qualities, and a
// quality chosen there reaches the job and the window's quality level.
TEST_F(SettingFrmTest, AProfileForTodaysDevicesOffersItsCodecBoxesAndQualities) {
    // The profile one place after index IpodCount in the built-in names.
    const QString hd = BuiltInProfile::names().at(BuiltInProfile::IpodCount + 1);
    addRow(QStringLiteral("a"));
    dialogs_.scripts.push_back([&](QDialog& d) {
        pick(d, hd);
        EXPECT_EQ(box(d, "VencoderCombox").currentText(), QStringLiteral("avc"));
        EXPECT_EQ(box(d, "VresolutionCombox").currentText(), QStringLiteral("<=1280*720"));
        EXPECT_EQ(box(d, "VBitRateCombox").currentText(), QStringLiteral("Quality 23"));
        choose(box(d, "VBitRateCombox"), QStringLiteral("Quality 20"));
        press(d, "okBtn");
    });
    controller_->settingBtnClick();
    EXPECT_EQ(job(0).ProfileName.text(), hd);
    EXPECT_EQ(job(0).VideoCodec.text(), QStringLiteral("avc"));
    EXPECT_EQ(job(0).VideoSize.text(), QStringLiteral("<=1280*720"));
    EXPECT_EQ(job(0).VBR.text(), QStringLiteral("Quality 20"));
    // The script never touches the audio codec: it comes with the profile's own lists.
    EXPECT_EQ(job(0).AudioCodec.text(), QStringLiteral("aac"));
    // For constant qualities a smaller number is better, so 20 against the profile's 23 means
    // High. Compared as a bit rate, it would come out as Low.
    EXPECT_EQ(VQualityBtn_.currentText(), QStringLiteral("High"));
}

// Each refused name brings its own message, then the name dialog again, and leaves nothing on disk
// or in the lists. The names at the exact length limit are tested from both sides.
TEST_F(SettingFrmTest, SaveAsRefusesNamesNoProfileCanCarry) {
    addRow(QStringLiteral("a"));
    struct Case {
        QString name;
        QString message;
    };
    // Names are compared with the blanks at both ends removed and without regard to case, as the
    // second entry shows. The 93 letters and the eight characters of " (*.mp4)" make 101, one over
    // the limit of a hundred.
    const Case cases[] = {
        {QStringLiteral("iPod MPEG-4 320x240"), BuiltInRefused},
        {QStringLiteral("  IPOD mpeg-4 320X240 "), BuiltInRefused},
        {QStringLiteral("a (*.b"), QStringLiteral("A profile name can't hold \"(*.\" or \"]\", "
                                                  "please use another name.")},
        {QStringLiteral("x]y"), QStringLiteral("A profile name can't hold \"(*.\" or \"]\", "
                                               "please use another name.")},
        {QString(93, QLatin1Char('n')),
         QStringLiteral("The profile name is too long, please use another name.")},
        {QStringLiteral("../x"), QStringLiteral("A profile name can't hold \"/\" or control "
                                                "characters, please use another name.")},
        {QStringLiteral("destination.ini"),
         QStringLiteral("\"destination.ini\" is the name of one of Movaro's own files, please "
                        "use another name.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The records of dialogs and messages are cleared so that each case is checked for its own
        // entries only.
        dialogs_.opened.clear();
        prompter_.shown.clear();
        dialogs_.scripts.push_back([](QDialog& d) { press(d, "saveasBtn"); });
        // One name script is queued but the name dialog opens twice. The second opening finds the
        // queue empty and ends as cancelled, which also ends Save As.
        saveAs(dialogs_, {c.name}); // then the name dialog again, cancelled
        controller_->settingBtnClick();
        EXPECT_EQ(prompter_.texts(QStringLiteral("message")), QStringList{c.message});
        EXPECT_EQ(dialogs_.names(),
                  (std::vector<QString>{QStringLiteral("TSettingFrm"), QStringLiteral("TsaveasFrm"),
                                        QStringLiteral("TsaveasFrm")}));
        EXPECT_FALSE(QFileInfo::exists(userProfileIni()));
        // Hidden files are listed too, so a leftover temporary file would be found.
        EXPECT_EQ(QDir(profileDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(profileBox_.count(), BuiltInProfile::Count);
    }
    // Ninety-two characters and the suffix make exactly a hundred: accepted.
    saveAs(dialogs_, {QString(92, QLatin1Char('n'))});
    // Put at the front because the name script is already queued, and the settings dialog opens
    // first.
    dialogs_.scripts.push_front([](QDialog& d) { press(d, "saveasBtn"); });
    controller_->settingBtnClick();
    EXPECT_EQ(profileBox_.count(), BuiltInProfile::Count + 1);
}

// A single settings script presses Save As five times, and the name dialogs it opens take the
// scripts queued after it. The two must stay in step: a press added here needs its name script,
// and its answer if a question comes up, at the matching place below.
TEST_F(SettingFrmTest, SaveAsWritesAProfileAndTheSameNameInOtherCaseIsThatProfile) {
    const int row = addRow(QStringLiteral("a"));
    const TStartRecord before = job(row);
    const QString foo = QStringLiteral("Foo (*.mp4)");
    const QString fooLibrary = profileDir() + QStringLiteral("/Foo");
    dialogs_.scripts.push_back([&](QDialog& d) {
        QComboBox& profiles = box(d, "profileComBox");
        choose(box(d, "VBitRateCombox"), QStringLiteral("1500 kbps"));
        press(d, "saveasBtn"); // "  Foo  ": a new profile, listed and chosen
        EXPECT_TRUE(prompter_.texts(QStringLiteral("confirm")).isEmpty());
        // Fatal for this script only: with no new entry in the list, the checks that follow would
        // have no meaning.
        ASSERT_EQ(profiles.count(), BuiltInProfile::Count + 1);
        EXPECT_EQ(profiles.currentText(), foo);
        EXPECT_EQ(ProfileStore::readValue(userProfileIni(), foo, QStringLiteral("VBR"), {}, 100),
                  QStringLiteral("1500 kbps"));
        // The rate chosen is the new profile's Normal level.
        EXPECT_EQ(ProfileStore::readValue(userProfileIni(), foo, QStringLiteral("VBRN"), {}, 100),
                  QStringLiteral("1500 kbps"));
        // The section stores the full path of the library file, named after the trimmed name
        // without its suffix.
        EXPECT_EQ(
            ProfileStore::readValue(userProfileIni(), foo, QStringLiteral("filename"), {}, 255),
            fooLibrary);
        const auto saved = readLibraryFile(fooLibrary);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ((*saved)[VideoBitRateList].text, QStringLiteral("1500 kbps"));

        // "foo": the question; No asks for a name again, which is cancelled.
        press(d, "saveasBtn");
        // "foo" again, Yes: Foo's section and library file take the new lists.
        profiles.setCurrentIndex(0);
        // A rate other than the 1500 kbps saved first, so the checks below can tell a real
        // overwrite from an unchanged file.
        choose(box(d, "VBitRateCombox"), QStringLiteral("512 kbps"));
        press(d, "saveasBtn");
        EXPECT_EQ(profiles.count(), BuiltInProfile::Count + 1);
        EXPECT_EQ(profiles.currentText(), foo);
        // Still one section, in the spelling saved first: typing "foo" must not add a second
        // profile.
        EXPECT_EQ(IniFile(userProfileIni()).sectionNames(), QStringList{foo});
        EXPECT_EQ(ProfileStore::readValue(userProfileIni(), foo, QStringLiteral("VBR"), {}, 100),
                  QStringLiteral("512 kbps"));
        EXPECT_EQ((*readLibraryFile(fooLibrary))[VideoBitRateList].text,
                  QStringLiteral("512 kbps"));
        EXPECT_FALSE(QFileInfo::exists(profileDir() + QStringLiteral("/foo")));

        // Its library file deleted, Foo is still Foo: asked, and listed once.
        QFile::remove(fooLibrary);
        press(d, "saveasBtn");
        EXPECT_EQ(profiles.count(), BuiltInProfile::Count + 1);
        // The file is written again under the first spelling, Foo, although "FOO" was typed.
        EXPECT_TRUE(QFileInfo::exists(fooLibrary));

        // Blanks only: the save ends without a word.
        press(d, "saveasBtn");
        press(d, "BitBtn3");
    });
    saveAs(dialogs_, {QStringLiteral("  Foo  ")});
    saveAs(dialogs_, {QStringLiteral("foo")});
    // Answers the name dialog that comes back after the first question gets No.
    dialogs_.scripts.push_back([](QDialog& d) { press(d, "cancelBtn"); });
    saveAs(dialogs_, {QStringLiteral("foo")});
    saveAs(dialogs_, {QStringLiteral("FOO")});
    saveAs(dialogs_, {QStringLiteral("   ")});
    // One answer for each question, in order: No to the first "foo", Yes to the second, Yes to
    // "FOO". The first save of Foo is a new profile and asks nothing.
    prompter_.confirmAnswers = {false, true, true};
    controller_->settingBtnClick();

    // An empty queue proves that each dialog counted on above did open.
    EXPECT_TRUE(dialogs_.scripts.empty());
    // The question quotes the name as typed, not the stored spelling or the suffix.
    EXPECT_EQ(
        prompter_.texts(QStringLiteral("confirm")),
        (QStringList{QStringLiteral("Would you like to replace the existing profile  foo ?"),
                     QStringLiteral("Would you like to replace the existing profile  foo ?"),
                     QStringLiteral("Would you like to replace the existing profile  FOO ?")}));
    EXPECT_TRUE(prompter_.texts(QStringLiteral("message")).isEmpty());
    // Cancelled: the main list takes the new profile, its choice and the job stay.
    ASSERT_EQ(profileBox_.count(), BuiltInProfile::Count + 1);
    // New profiles follow the built-in ones, so the first has the index BuiltInProfile::Count.
    EXPECT_EQ(profileBox_.itemText(BuiltInProfile::Count), foo);
    EXPECT_EQ(profileBox_.currentIndex(), 0);
    EXPECT_EQ(job(row).ProfileName.text(), before.ProfileName.text());
    EXPECT_EQ(job(row).VBR.text(), before.VBR.text());
}

// After Save As the dialog is on the new profile, so OK moves the job to it and the main window
// selects it too.
TEST_F(SettingFrmTest, SaveAsThenOkGivesTheJobsTheNewProfile) {
    const int row = addRow(QStringLiteral("a"));
    dialogs_.scripts.push_back([](QDialog& d) {
        choose(box(d, "ABitRateCombox"), QStringLiteral("96 kbps"));
        press(d, "saveasBtn");
        press(d, "okBtn");
    });
    saveAs(dialogs_, {QStringLiteral("Mine")});
    controller_->settingBtnClick();
    EXPECT_EQ(profileBox_.currentText(), QStringLiteral("Mine (*.mp4)"));
    EXPECT_EQ(profileBox_.currentIndex(), BuiltInProfile::Count);
    EXPECT_EQ(job(row).ProfileName.text(), QStringLiteral("Mine (*.mp4)"));
    EXPECT_EQ(job(row).ABR.text(), QStringLiteral("96 kbps"));
    // Mine's Normal level is the rate chosen when it was saved.
    EXPECT_EQ(AQualityBtn_.currentText(), QStringLiteral("Normal"));
}

// The cover setting follows the path of the other values: the dialog opens with the job's, Default
// and a pick show the profile's, Save As stores it and OK hands it to the job.
TEST_F(SettingFrmTest, TheCoverBoxShowsTheJobOrTheProfileAndSaveAsStoresIt) {
    const int row = addRow(QStringLiteral("a"));
    // The opposite of the built-in profile's setting, so it is clear which of the two the box
    // shows.
    job(row).Cover = false;
    const auto coverBox = [](QDialog& d) {
        return d.findChild<QCheckBox*>(QStringLiteral("CoverBox"));
    };
    dialogs_.scripts.push_back([&coverBox](QDialog& d) {
        ASSERT_NE(coverBox(d), nullptr);
        EXPECT_FALSE(coverBox(d)->isChecked()); // the job's
        press(d, "defaultBtn");
        EXPECT_TRUE(coverBox(d)->isChecked()); // a built-in profile has a cover
        coverBox(d)->setChecked(false);
        press(d, "saveasBtn");
        press(d, "okBtn");
    });
    saveAs(dialogs_, {QStringLiteral("Bare")});
    controller_->settingBtnClick();
    const QString bare = QStringLiteral("Bare (*.mp4)");
    // The box was cleared after Default had checked it, so the stored value is the one shown at
    // the moment of saving.
    EXPECT_FALSE(ProfileStore::readCover(userProfileIni(), bare));
    EXPECT_FALSE(job(row).Cover);

    // Picking a profile shows its setting; OK gives it to the job.
    dialogs_.scripts.push_back([&coverBox, bare](QDialog& d) {
        pick(d, Builtin0);
        EXPECT_TRUE(coverBox(d)->isChecked());
        pick(d, bare);
        EXPECT_FALSE(coverBox(d)->isChecked());
        // Back to the built-in after Bare, so OK has to turn the job's cover on again; the value
        // left by the first dialog was off.
        pick(d, Builtin0);
        press(d, "okBtn");
    });
    controller_->settingBtnClick();
    EXPECT_TRUE(job(row).Cover);
}

// The library file is written before the profile's keys. If that fails, Save As must stop there,
// or a section would be left that names a file which doesn't exist.
TEST_F(SettingFrmTest, ALibraryFileThatCannotBeWrittenEndsSaveAsBeforeAnyProfileKey) {
    // The folder is never created, so writing into it fails. The folder of the user's profile file
    // does exist, so that file's absence at the end is due to the order of the steps.
    makeController(temp_.filePath(QStringLiteral("no-such-folder")));
    addRow(QStringLiteral("a"));
    dialogs_.scripts.push_back([](QDialog& d) {
        press(d, "saveasBtn");
        EXPECT_EQ(box(d, "profileComBox").count(), BuiltInProfile::Count);
    });
    saveAs(dialogs_, {QStringLiteral("Mine")});
    controller_->settingBtnClick();
    EXPECT_EQ(prompter_.texts(QStringLiteral("error")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(userProfileIni()));
    EXPECT_EQ(profileBox_.count(), BuiltInProfile::Count);
}

} // namespace
