// The crop and volume dialogs as the Crop and Effect buttons open them: which job they edit,
// what they show, and what OK, Cancel and Reset leave in the job.
#include "fake_prompter.h"
#include "preview/crop_dialog.h"
#include "preview/crop_picture.h"
#include "preview/crop_volume_controller.h"
#include "preview/volume_dialog.h"
#include "preview_fakes.h"
#include "qt_printers.h"
#include "records/job_list_model.h"
#include "scripted_dialogs.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// The refusals are compared as whole strings, so a change of wording in the controller has to be
// repeated here.
const QString NoFileSelected = QStringLiteral("First select a file in the filelist!");

// The lookup goes by object name and widget type together and searches all descendants of the
// dialog. A miss records a failure naming the control and then throws, so the rest of the test
// does not go on with a null reference.
template <typename T>
T& control(QWidget& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        ADD_FAILURE() << "no control " << name;
        throw std::runtime_error(name);
    }
    return *widget;
}

QSpinBox& edge(QWidget& dialog, const char* name) {
    return control<QSpinBox>(dialog, name);
}

// The order of the members matters: selection_ is built on jobs_, so jobs_ stands before it, and
// controller_ holds references to the others, so it stands last and is destroyed first.
class CropVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The geometry is fixed because the tests work out from it where a dialog should open.
        main_.setGeometry(249, 113, 795, 562);
        controller_ =
            std::make_unique<CropVolumeController>(jobs_, selection_, prompter_, dialogs_, main_);
    }

    // A new job as adding a file makes it: Keep Original, no crop, volume 100.
    int addRow(const QString& name) {
        auto record = std::make_unique<TStartRecord>();
        record->SourcePath = QStringLiteral("/videos/") + name;
        // The row returned is the number that job() and select() take.
        return jobs_.appendRow({name, {}, {}, {}, JobStatus::Ready}, std::move(record));
    }

    // This adds the row to the selection and does not replace it: select(1) followed by select(2)
    // leaves two rows selected. A test that wants to move from one job to another has to deselect
    // the first row itself.
    void select(int row) {
        selection_.select(jobs_.index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    TStartRecord& job(int row) { return jobs_.record(row); }

    QWidget main_;
    JobListModel jobs_;
    QItemSelectionModel selection_{&jobs_};
    FakePrompter prompter_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<CropVolumeController> controller_;
};

// The name is a parameter because the two dialogs name their OK button differently: suiButton2 in
// the crop dialog, okBtn in the volume dialog.
void pressOk(QDialog& dialog, const char* name) {
    control<QPushButton>(dialog, name).click();
}

// With two rows and no selection there is no way to tell which job is meant, so each button gives
// the same message and no dialog opens.
TEST_F(CropVolumeTest, BothButtonsNeedOneTargetJob) {
    addRow(QStringLiteral("a.flv"));
    addRow(QStringLiteral("b.flv"));
    controller_->CropBtnClick();
    controller_->effectBtnClick();
    EXPECT_EQ(prompter_.texts(QStringLiteral("message")),
              (QStringList{NoFileSelected, NoFileSelected}));
    EXPECT_TRUE(dialogs_.opened.empty());

    // The only row of a list is taken, and selected, when none is.
    jobs_.removeRowsAt({1});
    controller_->CropBtnClick();
    // No script was queued for this opening; it is enough that the dialog is recorded as opened.
    EXPECT_EQ(dialogs_.names(), std::vector<QString>{QStringLiteral("TCropFrm")});
    EXPECT_TRUE(selection_.isRowSelected(0, {}));
}

// Rows 1 and 2 are selected and row 0 is not, so a store into the wrong row, or into all selected
// rows, shows up in one of the other two jobs.
TEST_F(CropVolumeTest, CropShowsTheJobAndOkStoresOnlyItsFirstSelectedJob) {
    for (const char* name : {"a.flv", "b.flv", "c.flv"}) {
        addRow(QString::fromLatin1(name));
    }
    // ZoomMode is the index in the combo box: 3 is shown as 4:3, and choosing index 2 below stores
    // 2.
    job(1).ZoomMode = 3;
    job(1).CropTop = QStringLiteral("10");
    job(1).CropBottom = QStringLiteral("4");
    select(1);
    select(2);

    // The script is queued before the click because the dialog is opened, worked and closed within
    // CropBtnClick; the checks after the click read what the script left in the job.
    dialogs_.scripts.push_back([](QDialog& d) {
        EXPECT_EQ(control<QComboBox>(d, "zoomCombox").currentText(), QStringLiteral("4:3"));
        EXPECT_EQ(edge(d, "Upedit").value(), 10);
        // An edge with no text in the job is shown as 0.
        EXPECT_EQ(edge(d, "leftedit").value(), 0);
        EXPECT_EQ(edge(d, "rightedit").value(), 0);
        EXPECT_EQ(edge(d, "downedit").value(), 4);
        control<QComboBox>(d, "zoomCombox").setCurrentIndex(2);
        edge(d, "downedit").setValue(0);
        edge(d, "leftedit").setValue(6);
        pressOk(d, "suiButton2");
    });
    controller_->CropBtnClick();
    EXPECT_EQ(job(1).ZoomMode, 2);
    EXPECT_EQ(job(1).CropTop.text(), QStringLiteral("10"));
    EXPECT_EQ(job(1).CropLeft.text(), QStringLiteral("6"));
    // A zero goes back into the job as an empty text, not as "0". That holds for the right edge,
    // which was not touched, and for the bottom edge, which went from 4 to 0.
    EXPECT_TRUE(job(1).CropRight.isEmpty());
    EXPECT_TRUE(job(1).CropBottom.isEmpty());
    for (int other : {0, 2}) {
        EXPECT_EQ(job(other).ZoomMode, 1);
        EXPECT_TRUE(job(other).CropTop.isEmpty() && job(other).CropLeft.isEmpty());
    }

    // Centred across the main window, 94 below its top.
    ASSERT_EQ(dialogs_.opened.size(), 1u);
    // The dialog is wider than its values by the picture beside them.
    EXPECT_EQ(dialogs_.opened[0].pos, QPoint(249 + (795 - 613) / 2, 113 + 94));
}

TEST_F(CropVolumeTest, CropNewJobResetAndCancel) {
    const int row = addRow(QStringLiteral("a.flv"));
    // A new job opens as Keep Original with four zeros; OK keeps it so.
    dialogs_.scripts.push_back([](QDialog& d) {
        EXPECT_EQ(control<QComboBox>(d, "zoomCombox").currentText(),
                  QStringLiteral("Keep Original"));
        for (const char* name : {"Upedit", "leftedit", "rightedit", "downedit"}) {
            EXPECT_EQ(edge(d, name).text(), QStringLiteral("0")) << name;
        }
        pressOk(d, "suiButton2");
    });
    controller_->CropBtnClick();
    EXPECT_EQ(job(row).ZoomMode, 1);
    EXPECT_TRUE(job(row).CropTop.isEmpty() && job(row).CropBottom.isEmpty());

    // All three values differ from what Reset sets (mode 1, edges 0), so a Reset that reached the
    // job before OK would be noticed.
    job(row).ZoomMode = 0;
    job(row).CropTop = QStringLiteral("10");
    job(row).CropRight = QStringLiteral("4");
    // Reset, then Cancel: the job keeps its values.
    dialogs_.scripts.push_back([](QDialog& d) {
        control<QPushButton>(d, "suiButton1").click();
        // Reset changes the controls at once; the job is written only when OK is pressed.
        EXPECT_EQ(edge(d, "Upedit").value(), 0);
        control<QPushButton>(d, "suiButton3").click();
    });
    // Reset, then closed by the title bar: the same.
    dialogs_.scripts.push_back([](QDialog& d) {
        control<QPushButton>(d, "suiButton1").click();
        d.close();
    });
    // Each opening takes the next script from the queue: the first click ends with Cancel, the
    // second with the title bar.
    controller_->CropBtnClick();
    controller_->CropBtnClick();
    EXPECT_EQ(job(row).ZoomMode, 0);
    EXPECT_EQ(job(row).CropTop.text(), QStringLiteral("10"));
    EXPECT_EQ(job(row).CropRight.text(), QStringLiteral("4"));

    // Each opening shows the job again, not what the last one left; Reset, then OK, clears.
    dialogs_.scripts.push_back([](QDialog& d) {
        // The last two openings ended with the controls at index 1 and 0, so index 0 and the 10
        // can only have been read from the job again.
        EXPECT_EQ(control<QComboBox>(d, "zoomCombox").currentIndex(), 0);
        EXPECT_EQ(edge(d, "Upedit").value(), 10);
        control<QPushButton>(d, "suiButton1").click();
        EXPECT_EQ(control<QComboBox>(d, "zoomCombox").currentIndex(), 1);
        pressOk(d, "suiButton2");
    });
    controller_->CropBtnClick();
    EXPECT_EQ(job(row).ZoomMode, 1);
    EXPECT_TRUE(job(row).CropTop.isEmpty() && job(row).CropRight.isEmpty());
}

// The dialog is used without the controller here, as only its edits are tested. The steps go up to
// the limit and past it: 98, 100, 100, then 2, 0, 0.
TEST_F(CropVolumeTest, CropEdgesStepByTwoWithinTheirRangeAndTakeOnlyDigits) {
    TCropFrm dialog;
    dialog.show();
    QSpinBox& top = edge(dialog, "Upedit");
    QSpinBox& left = edge(dialog, "leftedit");
    top.setValue(98);
    top.stepUp();
    EXPECT_EQ(top.value(), 100);
    top.stepUp();
    EXPECT_EQ(top.value(), 100);
    top.setValue(2);
    top.stepDown();
    top.stepDown();
    EXPECT_EQ(top.value(), 0);

    // Typed: digits go in, anything else is refused.
    top.setFocus();
    // With the whole text selected, the first digit typed replaces the 0 left by the steps;
    // without this the digits would be put beside it.
    top.selectAll();
    // Of the five keys only 4 and 2 are accepted, so the text becomes 42; the letter, the minus
    // and the point are dropped one by one and do not end the typing.
    QTest::keyClicks(&top, QStringLiteral("4a-2."));
    EXPECT_EQ(top.text(), QStringLiteral("42"));
    EXPECT_EQ(top.value(), 42);
    // The arrow key steps from the typed value, by two as well: 42 becomes 44.
    QTest::keyClick(&top, Qt::Key_Up);
    EXPECT_EQ(top.value(), 44);

    // The wheel turns only the edit that has the focus.
    const auto wheel = [](QSpinBox& spin) {
        const QPointF at(spin.width() / 2.0, spin.height() / 2.0);
        QWheelEvent event(at, spin.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&spin, &event);
    };
    // The focus is still in the top edit, so the notch over the left one must leave it at 0.
    wheel(left);
    EXPECT_EQ(left.value(), 0);
    // Qt::WheelFocus is Qt::StrongFocus plus the bit for the wheel. The masked value equals
    // StrongFocus only if Tab and click give the focus and the wheel does not; with the wheel bit
    // set, scrolling would first focus the edit and then change it.
    EXPECT_EQ(left.focusPolicy() & Qt::WheelFocus, Qt::StrongFocus);
}

// Both jobs are selected and both start at 100, so job 1 still having 100 at the end shows that OK
// wrote to job 0 alone.
TEST_F(CropVolumeTest, VolumeShowsTheJobAndOkStoresOnlyItsFirstSelectedJob) {
    addRow(QStringLiteral("a.flv"));
    addRow(QStringLiteral("b.flv"));
    select(0);
    select(1);
    dialogs_.scripts.push_back([](QDialog& d) {
        EXPECT_EQ(control<QSlider>(d, "TrackBar1").value(), 100);
        control<QSlider>(d, "TrackBar1").setValue(250);
        pressOk(d, "okBtn");
    });
    // Opening again shows 250; Reset, then Cancel, keeps it.
    dialogs_.scripts.push_back([](QDialog& d) {
        EXPECT_EQ(control<QSlider>(d, "TrackBar1").value(), 250);
        control<QPushButton>(d, "suiButton4").click();
        EXPECT_EQ(control<QSlider>(d, "TrackBar1").value(), 100);
        control<QPushButton>(d, "suiButton3").click();
    });
    controller_->effectBtnClick();
    controller_->effectBtnClick();
    // Read after both openings: 250 was stored by the first, and the Reset in the second was
    // dropped by Cancel.
    EXPECT_EQ(job(0).VolumePercent, 250);
    EXPECT_EQ(job(1).VolumePercent, 100);
    ASSERT_EQ(dialogs_.opened.size(), 2u);
    // With 413 as the dialog's width, x is 249 + 191 = 440 and y is 113 + 94 = 207.
    EXPECT_EQ(dialogs_.opened[0].pos, QPoint(249 + (795 - 413) / 2, 113 + 94));

    // Reset, then OK, stores 100.
    dialogs_.scripts.push_back([](QDialog& d) {
        control<QPushButton>(d, "suiButton4").click();
        pressOk(d, "okBtn");
    });
    controller_->effectBtnClick();
    EXPECT_EQ(job(0).VolumePercent, 100);
}

// The tip is a label that appears when the slider's value changes and is placed by that value, so
// its left edge is checked along with its text.
TEST_F(CropVolumeTest, VolumeTipFollowsTheSliderAndGoesWithTheFocus) {
    TEffectFrm dialog;
    dialog.show();
    QSlider& slider = control<QSlider>(dialog, "TrackBar1");
    QLabel& tip = control<QLabel>(dialog, "vsize");
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), 400);

    struct Case {
        int position;
        int left;
    };
    // The cases lie at the ends of three stretches with different offsets: the value plus 12 up to
    // 207, minus 5 from 208 to 347, minus 11 from 348 on. So 207 gives 219 and 208 gives 203: the
    // tip jumps to the left as the figure passes a boundary.
    for (const Case c : {Case{0, 12}, Case{207, 219}, Case{208, 203}, Case{347, 342},
                         Case{348, 337}, Case{400, 389}}) {
        slider.setValue(c.position);
        EXPECT_TRUE(tip.isVisible()) << c.position;
        EXPECT_EQ(tip.text(), QString::number(c.position));
        EXPECT_EQ(tip.x(), c.left) << c.position;
    }

    // The focus-out event is sent straight to the slider, so no other widget has to take the focus
    // for the tip to go.
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(&slider, &focusOut);
    EXPECT_FALSE(tip.isVisible());
    // The same position again is no change and shows nothing.
    slider.setValue(400);
    EXPECT_FALSE(tip.isVisible());

    // A page is ten, a line one.
    slider.setValue(100);
    slider.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(slider.value(), 110);
    slider.triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(slider.value(), 109);
}

// A QSlider reports no change when it is set to the value it already has, so the figure must not
// depend on the slider moving. Both the volume of a new job and a changed one are tried.
TEST_F(CropVolumeTest, VolumeShowsItsFigureBeforeTheSliderMoves) {
    const int row = addRow(QStringLiteral("a.flv"));
    for (const int volume : {100, 250}) {
        job(row).VolumePercent = volume;
        dialogs_.scripts.push_back([volume](QDialog& d) {
            QLabel& tip = control<QLabel>(d, "vsize");
            // isVisibleTo asks whether the label would be seen once the dialog is shown, so the
            // check does not depend on the dialog being on the screen already.
            EXPECT_TRUE(tip.isVisibleTo(&d)) << volume;
            EXPECT_EQ(tip.text(), QString::number(volume));
            EXPECT_EQ(tip.x(), TEffectFrm::tipLeft(volume));
            // The slider has to start with the focus, since the figure is hidden when the slider
            // loses it.
            EXPECT_EQ(d.focusWidget(), &control<QSlider>(d, "TrackBar1"));
        });
        controller_->effectBtnClick();
    }
}

// A finished job takes the new values and is converted again; the job converting is not
// opened, and one that starts converting while the dialog is open keeps its values.
TEST_F(CropVolumeTest, EditsOfFinishedAndConvertingJobs) {
    const int row = addRow(QStringLiteral("a.flv"));
    jobs_.setCell(row, JobListModel::StatusColumn, JobStatus::Done);
    dialogs_.scripts.push_back([](QDialog& d) {
        control<QSlider>(d, "TrackBar1").setValue(300);
        pressOk(d, "okBtn");
    });
    controller_->effectBtnClick();
    EXPECT_EQ(job(row).VolumePercent, 300);
    // A stored change sets a finished job back to Ready, which is what gets it converted again.
    EXPECT_EQ(jobs_.cell(row, JobListModel::StatusColumn), JobStatus::Ready);

    // OK without a change leaves a finished job finished.
    jobs_.setCell(row, JobListModel::StatusColumn, JobStatus::Done);
    dialogs_.scripts.push_back([](QDialog& d) { pressOk(d, "suiButton2"); });
    controller_->CropBtnClick();
    EXPECT_EQ(jobs_.cell(row, JobListModel::StatusColumn), JobStatus::Done);

    jobs_.setConverting(row, true);
    controller_->CropBtnClick();
    // The two openings from before, one of each dialog, are still all there are: the click on the
    // converting job gave a message instead.
    EXPECT_EQ(dialogs_.opened.size(), 2u);
    ASSERT_EQ(prompter_.texts(QStringLiteral("message")).size(), 1);
    EXPECT_EQ(prompter_.texts(QStringLiteral("message"))[0],
              QStringLiteral("a.flv is being converted now: its settings can change once it is "
                             "done."));

    // The job is made free again so that the next click does open the dialog.
    jobs_.setConverting(row, false);
    jobs_.setCell(row, JobListModel::StatusColumn, JobStatus::Ready);
    // The script captures the fixture because it has to change the model while the dialog is open.
    // The check on opening has then already passed, so it is OK that must look at the job again.
    dialogs_.scripts.push_back([this, row](QDialog& d) {
        edge(d, "Upedit").setValue(20);
        jobs_.setConverting(row, true); // the run reaches it meanwhile
        pressOk(d, "suiButton2");
    });
    controller_->CropBtnClick();
    // The 20 is not stored, and a second message joins the first.
    EXPECT_TRUE(job(row).CropTop.isEmpty());
    EXPECT_EQ(prompter_.texts(QStringLiteral("message")).size(), 2);
}

// The crop dialog asks the transcoder for one frame without waiting and draws the crop over
// it as the values change.
TEST_F(CropVolumeTest, CropShowsTheSourcesPictureWithTheCropDrawnOverIt) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    FakeLauncher launcher;
    const QString shownSource = QStringLiteral("/videos/a.flv");
    // The frame source consists of a launcher, a folder for the bitmaps and a function that may
    // give the second to take for a source. Where the function gives nothing, the job's StartTime
    // is used: a.flv is taken at 12.5 and b.flv at its start, 7.
    controller_->setCropFrames({&launcher, data.path(), [&](const QString& source) {
                                    return source == shownSource ? std::optional<double>(12.5)
                                                                 : std::nullopt;
                                }});
    addRow(QStringLiteral("a.flv"));
    addRow(QStringLiteral("b.flv"));
    job(1).StartTime = QStringLiteral("00:00:07");
    select(0);

    dialogs_.scripts.push_back([&](QDialog& d) {
        // The cast holds because CropBtnClick opens a TCropFrm. A failed ASSERT in here leaves
        // only the script, and the test goes on after the click.
        auto& dialog = static_cast<TCropFrm&>(d);
        ASSERT_EQ(launcher.commands.size(), 1u);
        const ToolCommand& command = launcher.commands[0];
        EXPECT_EQ(command.program, QStringLiteral("Quodec"));
        // The bitmap's name is chosen by the code under test, so the test reads it from the
        // command, where it stands last.
        const QString bitmap = command.arguments.last();
        EXPECT_TRUE(bitmap.startsWith(data.path() + QLatin1Char('/')));
        EXPECT_EQ(command.arguments.mid(1, 2), (QStringList{QStringLiteral("-i"), shownSource}));
        // With -y a bitmap left over under that name is replaced; the snapshot command leaves this
        // switch out.
        EXPECT_TRUE(command.arguments.contains(QStringLiteral("-y")));
        EXPECT_EQ(command.arguments[command.arguments.indexOf(QStringLiteral("-ss")) + 1],
                  QStringLiteral("12.500"));
        // The dialog is already usable while the run goes on: there is no frame yet, and the text
        // gives the time without its fraction, 12.5 as 00:00:12.
        EXPECT_FALSE(dialog.picture()->hasFrame());
        EXPECT_EQ(dialog.picture()->text(), QStringLiteral("Taking the picture at 00:00:12 ..."));

        QImage frame(320, 240, QImage::Format_RGB32);
        frame.fill(Qt::green);
        // The test does the transcoder's work. The bitmap must be written before finish(), because
        // the dialog reads it when the run ends.
        ASSERT_TRUE(frame.save(bitmap, "BMP"));
        launcher.runs[0]->finish();
        ASSERT_TRUE(dialog.picture()->hasFrame());
        EXPECT_FALSE(QFile::exists(bitmap)); // the bitmap was only a way in
        const QRect whole = dialog.picture()->frameRect();
        // With all edges at 0 the kept part is the whole frame.
        EXPECT_EQ(dialog.picture()->keptRect(), whole);

        // The picture is 248 wide for 320 pixels: 40 pixels off the top are 31 of it, 80 off
        // the right 62.
        edge(d, "Upedit").setValue(40);
        edge(d, "rightedit").setValue(80);
        const QRect kept = dialog.picture()->keptRect();
        EXPECT_EQ(kept.top(), whole.top() + 31);
        EXPECT_EQ(kept.left(), whole.left());
        EXPECT_EQ(kept.right(), whole.right() - 62);
        EXPECT_EQ(kept.bottom(), whole.bottom());
        pressOk(d, "suiButton2");
    });
    controller_->CropBtnClick();

    // Another source is taken at its job's start; a picture that comes after the dialog was
    // opened again is not shown, and a failure says why.
    select(1);
    // Without this row 0 would still be the first selected row and the dialog would show job 0
    // again.
    selection_.select(jobs_.index(0, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    dialogs_.scripts.push_back([&](QDialog& d) {
        auto& dialog = static_cast<TCropFrm&>(d);
        ASSERT_EQ(launcher.commands.size(), 2u);
        const QStringList& args = launcher.commands[1].arguments;
        EXPECT_EQ(args[args.indexOf(QStringLiteral("-ss")) + 1], QStringLiteral("7.000"));
        // No bitmap is written this time, so the run ends as a failure, and the last line of its
        // output becomes the reason shown.
        launcher.runs[1]->lastLineText = QStringLiteral("Error: no picture at 7 s");
        launcher.runs[1]->finish();
        EXPECT_FALSE(dialog.picture()->hasFrame());
        EXPECT_EQ(dialog.picture()->text(),
                  QStringLiteral("No picture of the source: Error: no picture at 7 s"));
    });
    controller_->CropBtnClick();
    // The 40 comes from the OK of the first opening; the second one worked on job 1 and left job 0
    // alone.
    EXPECT_EQ(job(0).CropTop.text(), QStringLiteral("40"));
}

} // namespace
