#pragma once

#include "preview/player_control.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>

namespace Ui {
class TtrimFrm;
}
class TimeEdit;
struct TStartRecord;

// What the trim dialog works with: what its player needs.
using TrimServices = PlayerServices;

// The Trim dialog: a start and an end time for one job, typed or marked while its own player
// plays in its panel. Created once and kept; each opening loads one job, OK stores the start
// and the length into it.
class TtrimFrm final : public QDialog {
    Q_OBJECT

public:
    explicit TtrimFrm(const TrimServices& services, QWidget* parent = nullptr);
    ~TtrimFrm() override;

    // Fills the dialog from the job, places it on the main window, shows it modally and, on
    // OK, stores the start time and duration into `record` and returns true. A length that is
    // not a time text throws ConversionError before anything is shown.
    bool openFor(TStartRecord& record, const QWidget& mainWindow);
    // The first half of an opening, for tests that show the dialog themselves.
    void load(const TStartRecord& record);
    // Where an opening puts the dialog: centred on the main window, 94 below its top.
    QPoint placementOn(const QRect& mainWindow) const;

    // The dialog becomes, or stops being, the active window of the desktop.
    void FormActivate();
    void FormDeactivate();

    // Handlers of the dialog's controls.
    void startBtnClick();
    void endBtnClick();
    void resetBtnClick();
    void playBtnClick();
    void pauseBtnClick();
    void TrimPositionTimerTick();
    void BitBtn3Click();
    void BitBtn5Click();

    // The texts OK stores: the start and the selected length.
    QString startTimeText() const;
    QString durationText() const;
    quint32 playerWindow() const;
    bool searchingWindow() const;

    QString sourcePath;
    QString sourceLength;
    QString jobStartTime;
    QString jobDuration;
    int TrimPlayPosition = 0;
    QTimer TrimPositionTimer;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void timeFieldChanged(TimeEdit* field);
    void playerShown();
    void leave();
    bool fieldsHoldARange() const;
    void applicationStateChanged(Qt::ApplicationState state);

    std::unique_ptr<Ui::TtrimFrm> ui;
    TrimServices services_;
    std::unique_ptr<PlayerControl> player_;
    bool active_ = false;
};
