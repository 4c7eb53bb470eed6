#pragma once

#include "dest/pathdir_event_filter.h"

#include <QPointer>
#include <QString>

class DestinationHistory;
class FolderOpener;
class JobListModel;
class Prompter;
class QItemSelectionModel;
class QLineEdit;

// The destination box `pathdir` with its Browse and Open buttons: what the main window's
// handlers of those controls do. The main window owns everything passed in; the controller
// must not outlive any of it.
class DestinationController final : private PathdirHandlers {
public:
    DestinationController(QLineEdit& pathdir, Prompter& prompter, DestinationHistory& history,
                          QString userDataDir, JobListModel& jobs, QItemSelectionModel& selection,
                          FolderOpener& folderOpener);
    ~DestinationController();
    DestinationController(const DestinationController&) = delete;
    DestinationController& operator=(const DestinationController&) = delete;

    // Routes mouse release, key press and release, and focus changes of `pathdir` to the
    // handlers below, until the controller is destroyed.
    void installEventFilter();

    // Selects the whole text and remembers it as the folder to put back after a refusal.
    void pathdirMouseUp() override;
    // Enter takes the typed folder (asking to create a missing one) and moves the target
    // jobs' output paths there. Other keys do nothing; true when the key was Enter.
    bool pathdirKeyPress(int key) override;
    // Completes the text from the history on any key but Backspace, Enter, Delete and the
    // arrow keys.
    void pathdirKeyUp(int key) override;
    // Keyboard focus arrives: the text is remembered as the folder to put back, as on a click.
    void pathdirEnter() override;
    // Focus leaves: an existing folder enters the history, anything else is replaced by the
    // remembered folder.
    void pathdirExit() override;
    // Picks a folder in the folder dialog and moves the target jobs' output paths there.
    void browseBtnClick();
    // Shows the folder in the file manager when it exists.
    void OpenBtnClick();
    // A folder typed but neither confirmed with Enter nor left yet is taken as Enter and
    // leaving the box would take it, so the box never shows another folder than the jobs'.
    void applyTyped();

    const QString& restoreFolder() const { return restoreFolder_; }

private:
    void moveTargetJobsTo(const QString& folder);
    // The folder is not taken: the message (with the reason below it), the remembered folder
    // back, then the folder dialog.
    void refuseEntry(const QString& reason);
    // A folder too long for any file name below it is refused with a message, and the
    // remembered folder comes back. True when refused.
    bool refuseTooLong(const QString& folder);

    QLineEdit& pathdir_;
    Prompter& prompter_;
    DestinationHistory& history_;
    QString userDataDir_;
    JobListModel& jobs_;
    QItemSelectionModel& selection_;
    FolderOpener& folderOpener_;
    QString restoreFolder_; // RestoreFolder: empty until the first click
    QPointer<PathdirEventFilter> eventFilter_;
};
