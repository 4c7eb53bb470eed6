// The Crop, Effect and Advanced Profile Settings buttons of the main window over the shipped
// profiles, and a profile saved in one run chosen in the next.
#include "app/mainfrm.h"
#include "fake_prompter.h"
#include "fake_services.h"
#include "media_fixtures.h"
#include "profiles/profile_store.h"
#include "qt_printers.h"
#include "records/job_list_model.h"
#include "scripted_dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Drives the main window's edit buttons from end to end, with queued scripts acting as the user
// inside each dialog. The fixture builds the window over fake services and a home below a
// temporary folder, puts jobs straight into its job list and clicks its buttons by object name.
// Scripts have to be queued before the click that opens their dialog, in the order the dialogs
// open. Services and home outlast the window, so a second window built over them plays the next
// run of the program.
const QString Builtin0 = QStringLiteral("iPod MPEG-4 320x240 (*.mp4)");

// Finds a descendant by both type and object name. A reference cannot be null, so a miss records
// the name as a failure and throws, rather than letting the caller use a null widget.
template <typename T>
T& control(QWidget& parent, const char* name) {
    T* widget = parent.findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        ADD_FAILURE() << "no control " << name;
        throw std::runtime_error(name);
    }
    return *widget;
}

class EditDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        services.prompter = &prompter;
        services.killer = &killer;
        services.folderOpener = &opener;
        services.dialogs = &dialogs;
        services.exeDir = fixtures::exeDir();
        services.home = temp.filePath(QStringLiteral("home"));
        QDir().mkpath(services.home);
        start();
    }

    // Can be called again for another run. Assigning the pointer would build the new window before
    // destroying the old one, so a test that wants the first run finished resets `window`
    // beforehand.
    void start() {
        window = std::make_unique<TForm1>(services);
        ASSERT_FALSE(window->startupFailed());
    }

    // A job as adding a file makes it under the profile, with the buttons a first row enables.
    int addRow(const QString& name, const QString& profile) {
        auto r = std::make_unique<TStartRecord>();
        r->SourcePath = QStringLiteral("/videos/") + name;
        r->ProfileName = profile;
        r->OutputExt = QStringLiteral(".mp4");
        r->VideoSize = QStringLiteral("320*240");
        r->VFR = QStringLiteral("Auto");
        r->VBR = QStringLiteral("1000 kbps");
        r->ASR = QStringLiteral("44100 Hz");
        r->AC = QStringLiteral("2 Channels Stereo");
        r->ABR = QStringLiteral("128 kbps");
        r->OutputPath = services.home + QStringLiteral("/TOVU/out.mp4");
        // The list takes over the record here, so every field must be filled in before this call.
        const int row = window->jobs().appendRow(
            {name, {}, {}, QStringLiteral("out.mp4"), JobStatus::Ready}, std::move(r));
        // click() does nothing on a disabled button, so the two are enabled by hand for rows put
        // directly into the list.
        for (const char* button : {"CropBtn", "effectBtn"}) {
            control<QToolButton>(*window, button).setEnabled(true);
        }
        return row;
    }

    void click(const char* button) { control<QToolButton>(*window, button).click(); }

    QTemporaryDir temp;
    FakePrompter prompter;
    testwindow::FakeKiller killer;
    testwindow::FakeOpener opener;
    ScriptedDialogs dialogs;
    MainWindowServices services;
    // Declared last so that it is destroyed first, while the fakes its services point to still
    // exist.
    std::unique_ptr<TForm1> window;
};

TEST_F(EditDialogs, CropAndEffectButtonsEditTheSelectedJob) {
    addRow(QStringLiteral("a.flv"), Builtin0);
    // Two jobs with the same profile, of which only the second is selected, so an edit that
    // reached the wrong row would show.
    const int row = addRow(QStringLiteral("b.flv"), Builtin0);
    window->selection().select(window->jobs().index(row, 0),
                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialogs.scripts.push_back([](QDialog& d) {
        control<QComboBox>(d, "zoomCombox").setCurrentIndex(0);
        control<QSpinBox>(d, "Upedit").setValue(8);
        control<QPushButton>(d, "suiButton2").click();
    });
    dialogs.scripts.push_back([](QDialog& d) {
        control<QSlider>(d, "TrackBar1").setValue(200);
        control<QPushButton>(d, "okBtn").click();
    });
    click("CropBtn");
    click("effectBtn");
    EXPECT_EQ(dialogs.names(),
              (std::vector<QString>{QStringLiteral("TCropFrm"), QStringLiteral("TEffectFrm")}));
    const TStartRecord& job = window->jobs().record(row);
    EXPECT_EQ(job.ZoomMode, 0);
    EXPECT_EQ(job.CropTop.text(), QStringLiteral("8"));
    EXPECT_EQ(job.VolumePercent, 200);
    // The unselected job keeps 100 while the selected one went to 200.
    EXPECT_EQ(window->jobs().record(0).VolumePercent, 100);
}

TEST_F(EditDialogs, AProfileSavedInOneRunIsListedAndChosenInTheNext) {
    addRow(QStringLiteral("a.flv"), Builtin0);
    const QString mine = QStringLiteral("Mine (*.mp4)");
    // Clicking saveasBtn opens the name dialog while this script is still running, so the next
    // script runs nested inside it. Only afterwards does okBtn close the settings with the new
    // profile in place.
    dialogs.scripts.push_back([](QDialog& d) {
        control<QComboBox>(d, "VresolutionCombox").setEditText(QStringLiteral("400x300"));
        control<QPushButton>(d, "saveasBtn").click();
        control<QPushButton>(d, "okBtn").click();
    });
    dialogs.scripts.push_back([](QDialog& d) {
        control<QLineEdit>(d, "profileEdit1").setText(QStringLiteral("Mine"));
        control<QPushButton>(d, "okBtn").click();
    });
    click("settingBtn");
    // The name typed was just "Mine"; the "(*.mp4)" part is added when the profile is saved.
    EXPECT_EQ(control<QComboBox>(*window, "profileBox").currentText(), mine);
    EXPECT_EQ(window->jobs().record(0).ProfileName.text(), mine);

    // The next run lists it after the built-in profiles, reads its library file, and OK
    // chooses it again.
    window.reset();
    start();
    QComboBox& profileBox = control<QComboBox>(*window, "profileBox");
    // Fatal, because the next line reads the last entry: the built-in profiles fill indexes 0 to
    // Count - 1, which puts the saved one at Count.
    ASSERT_EQ(profileBox.count(), BuiltInProfile::Count + 1);
    EXPECT_EQ(profileBox.itemText(BuiltInProfile::Count), mine);
    // The new run starts on the first profile, so finding `mine` in the box later shows that OK
    // put it there.
    EXPECT_EQ(profileBox.currentIndex(), 0);
    // addRow gives this job 320*240 whatever its profile, so the 400x300 checked at the end must
    // come from the saved profile.
    addRow(QStringLiteral("b.flv"), mine);
    dialogs.scripts.push_back([&mine](QDialog& d) {
        EXPECT_EQ(control<QComboBox>(d, "profileComBox").currentText(), mine);
        EXPECT_EQ(control<QComboBox>(d, "VresolutionCombox").currentText(),
                  QStringLiteral("400x300"));
        control<QPushButton>(d, "okBtn").click();
    });
    click("settingBtn");
    EXPECT_EQ(profileBox.currentText(), mine);
    EXPECT_EQ(window->jobs().record(0).VideoSize.text(), QStringLiteral("400x300"));
    // The prompter is shared by both windows, so this covers saving as well as reading back.
    EXPECT_TRUE(prompter.texts(QStringLiteral("message")).isEmpty());
    EXPECT_TRUE(prompter.texts(QStringLiteral("error")).isEmpty());
}

} // namespace
