#pragma once

#include <memory>

class DialogRunner;
class JobListModel;
class Prompter;
class QItemSelectionModel;
class QWidget;
class TCropFrm;
class TEffectFrm;

// What the Crop and Effect buttons do: open the crop or the volume dialog for the first
// target job and store its values in that one job on OK. The dialogs are made on first use
// and kept. The main window owns everything passed in and outlives the controller.
class CropVolumeController final {
public:
    CropVolumeController(JobListModel& jobs, QItemSelectionModel& selection, Prompter& prompter,
                         DialogRunner& dialogs, QWidget& mainWindow);
    ~CropVolumeController();
    CropVolumeController(const CropVolumeController&) = delete;
    CropVolumeController& operator=(const CropVolumeController&) = delete;

    void CropBtnClick();
    void effectBtnClick();

    // The dialogs once made, for tests; null before the first opening.
    TCropFrm* cropFrm() const { return cropFrm_.get(); }
    TEffectFrm* effectFrm() const { return effectFrm_.get(); }

private:
    // The first target row, or -1 after telling the user to select one.
    int targetRow();

    JobListModel& jobs_;
    QItemSelectionModel& selection_;
    Prompter& prompter_;
    DialogRunner& dialogs_;
    QWidget& mainWindow_;
    std::unique_ptr<TCropFrm> cropFrm_;
    std::unique_ptr<TEffectFrm> effectFrm_;
};
