#pragma once

#include "preview/player_control.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class FolderOpener;
class JobListModel;
class QAbstractButton;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QSlider;
class QWidget;
struct TStartRecord;

// The main window's controls of the preview area. The window owns them.
struct PreviewControls {
    QLabel* videoNamelabel = nullptr;
    QWidget* playpanel = nullptr;
    QLabel* pretimeLabel = nullptr;
    QLabel* moveEdit = nullptr;
    QSlider* TrackBar1 = nullptr;
    QAbstractButton* previewBtn = nullptr;
    QAbstractButton* pauseBtn = nullptr;
    QAbstractButton* stopBtn = nullptr;
    QWidget* listEdit = nullptr; // the name editor, hidden when playing starts
    QLineEdit* pathdir = nullptr;
};

// What the preview works with besides its controls: what its player needs, and more.
struct PreviewServices : PlayerServices {
    FolderOpener* folderOpener = nullptr;
    QString userDataDir;
};

// The preview area: the player embedded in `playpanel` with Play, Pause and Stop, the seek
// bar and its time tip, the position count, and the snapshots, the latest of which is the
// cover of its source's jobs. The position is counted here, one second per tick, never asked
// of the player.
class PreviewController final : public QObject {
    Q_OBJECT

public:
    PreviewController(const PreviewControls& controls, const PreviewServices& services,
                      JobListModel& jobs, QItemSelectionModel& selection);
    ~PreviewController() override;

    // Handlers of the preview's controls. Each one is the boundary of a conversion error.
    void previewBtnClick();
    void pauseBtnClick();
    void stopBtnClick();
    void PositionTimerTick();
    void TrackBar1Change(int position);
    void TrackBar1MouseDown();
    void TrackBar1MouseMove(int x);
    void TrackBar1MouseUp();
    void snapshotBtnClick();
    void shotDirButtonClick();

    // A row press: Stop, then the pressed job becomes the previewed one at second 0. A length
    // that is not a time text throws ConversionError for the row press to report.
    void rowPressed(const TStartRecord& record);
    // Remove and Clear: the player is quit and the area shows no job.
    void listCleared();
    // The main window closes: the player is quit.
    void closing();

    bool isPlaying() const { return PositionTimer.isActive(); }
    quint32 playerWindow() const;
    bool searchingWindow() const;
    // Where the picture on screen stands in the source, which a snapshot takes: while paused,
    // the player's own word (or, until it comes, where the count stood); while playing, the
    // counted second and the tenths of the next one gone by.
    double shownSeconds() const;
    // The preview's position when it shows `sourcePath`: the picture on screen while a player
    // is there, else the seek bar's second. Nothing for another source.
    std::optional<double> positionFor(const QString& sourcePath) const;
    // The short notice under the preview that tells where a snapshot went; hidden after a
    // few seconds.
    QLabel* notice() const { return notice_; }

    // The preview state.
    int PreviewPosition = 0;
    int PreviewLength = 0;
    QString PreviewLengthText;
    QString PreviewSource;
    QString SnapshotFolder;
    QTimer PositionTimer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows a folder; says so when no file manager took it.
    void openFolder(const QString& folder);
    void startPlayer();
    void playerShown();
    void showTime(int position);
    void playerPaused(double seconds);
    void showNotice(const QString& text, const QString& path);
    void takeAsCover(const QString& sourcePath, const QString& snapshotPath);
    template <typename Handler>
    void guarded(Handler handler);

    PreviewControls ui_;
    PreviewServices services_;
    JobListModel& jobs_;
    QItemSelectionModel& selection_;
    std::unique_ptr<PlayerControl> player_;
    std::optional<double> pausedAt_; // the player's word since the last pause
    double pauseEstimate_ = 0;       // where the count stood at that pause
    QElapsedTimer sinceTick_;        // since the last counted second
    QLabel* notice_ = nullptr;       // a child of the preview's window
    QTimer noticeTimer_;
};
