#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TEffectFrm;
}
struct TStartRecord;

// The volume dialog: one job's sound level on a slider from 0 % to 400 %, with a tip that
// shows the figure under the slider while it is used. The job changes when the caller
// stores the value after OK.
class TEffectFrm final : public QDialog {
    Q_OBJECT

public:
    explicit TEffectFrm(QWidget* parent = nullptr);
    ~TEffectFrm() override;

    // The slider takes the job's volume; a change of position shows the tip.
    void loadFrom(const TStartRecord& record);
    void storeInto(TStartRecord& record) const;

    // Reset: the slider back to 100. Only the dialog changes.
    void suiButton4Click();
    // The value tip follows the slider's position p.
    void TrackBar1Change(int p);
    // The slider lost the keyboard focus: the tip goes.
    void TrackBar1Exit();

    // Left edge of the tip within its group box for a slider position.
    static int tipLeft(int p);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TEffectFrm> ui;
};
