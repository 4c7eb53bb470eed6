#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ChildLauncher;
class DialogRunner;
class JobListModel;
class Prompter;
class QItemSelectionModel;
class QWidget;
class TCropFrm;
class TEffectFrm;
struct TStartRecord;

// Where the crop dialog's picture comes from: the transcoder, started by `launcher`, writes
// one frame into a bitmap in `folder` (the user's data folder), taken at the preview's
// position when the preview shows that source (`previewPosition`), else at the job's start.
struct CropFrames {
    ChildLauncher* launcher = nullptr;
    QString folder;
    std::function<std::optional<double>(const QString& sourcePath)> previewPosition;
};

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
    // Without it the crop dialog shows no picture.
    void setCropFrames(CropFrames frames) { frames_ = std::move(frames); }

    // The dialogs once made, for tests; null before the first opening.
    TCropFrm* cropFrm() const { return cropFrm_.get(); }
    TEffectFrm* effectFrm() const { return effectFrm_.get(); }

private:
    // The first target row, or -1 after telling the user to select one (or why it cannot be
    // edited now).
    int targetRow();
    // Asks for the job's picture without waiting for it; the dialog shows it when it comes.
    void requestFrame(const TStartRecord& record);

    JobListModel& jobs_;
    QItemSelectionModel& selection_;
    Prompter& prompter_;
    DialogRunner& dialogs_;
    QWidget& mainWindow_;
    std::unique_ptr<TCropFrm> cropFrm_;
    std::unique_ptr<TEffectFrm> effectFrm_;
    CropFrames frames_;
    int frameRequests_ = 0; // only the latest request's picture is shown
};
