/*
 * Takes folders from the destination box and passes them on to the jobs. A typed folder comes in
 * by Enter, a picked one by the dialog, and both end in moveTargetJobsTo, which rewrites the
 * output paths. The history is fed on leaving the box or after a pick. A refusal puts back
 * restoreFolder_, which is set by a click or by arriving focus, so one of these has to come first
 * for there to be a folder to return to.
 */
#include "dest/destination_controller.h"

#include <algorithm>

#include "dest/destination_check.h"
#include "dest/destination_history.h"
#include "dest/folder_opener.h"
#include "dest/output_path.h"
#include "dest/path_completion.h"
#include "dest/pathdir_event_filter.h"
#include "platform/prompter.h"
#include "records/job_commands.h"
#include "records/job_list_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

const QString InvalidFolderText =
    QStringLiteral("Destination folder is not valid.\r\n\r\nPlease input another folder.");
const QString CreateFolderText = QStringLiteral("Create a new folder? ");
const QString TooLongText = QStringLiteral(
    "Destination folder is too long: no file name fits below it.\r\n\r\nPlease choose a "
    "shorter folder.");
const QString BrowseTitle = QStringLiteral("Please select a folder:");

bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Makes the folder with every missing folder above it, top down. Empty when it stands
// afterwards; otherwise which folder could not be made and why, and the folders made on the
// way are taken away again.
QString makeFolders(const QString& folder) {
    QStringList missing;
    // The walk goes upward and prepends: with just "/media/usb" there, "/media/usb/a/b" gives the
    // list "/media/usb/a", "/media/usb/a/b", ready to be made in that order.
    for (QString part = QDir::cleanPath(folder); !QFileInfo(part).isDir();
         part = QFileInfo(part).path()) {
        // QFileInfo::exists follows links and reports a broken one as missing, hence the second
        // test.
        if (QFileInfo::exists(part) || QFileInfo(part).isSymLink()) {
            return QStringLiteral("%1 is a file, not a folder.").arg(part);
        }
        missing.prepend(part);
    }
    QStringList made;
    for (const QString& level : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(level).constData(), 0777) == 0) {
            // Prepended so that the clean-up starts at the deepest folder; rmdir removes a folder
            // only when it is empty.
            made.prepend(level);
            continue;
        }
        // Read before the clean-up below, whose own calls may change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        for (const QString& done : std::as_const(made)) {
            QDir().rmdir(done);
        }
        return QStringLiteral("%1 could not be made: %2.").arg(level, reason);
    }
    return {};
}

} // namespace

DestinationController::DestinationController(QLineEdit& pathdir, Prompter& prompter,
                                             DestinationHistory& history, QString userDataDir,
                                             JobListModel& jobs, QItemSelectionModel& selection,
                                             FolderOpener& folderOpener)
    : pathdir_(pathdir)
    , prompter_(prompter)
    , history_(history)
    , userDataDir_(std::move(userDataDir))
    , jobs_(jobs)
    , selection_(selection)
    , folderOpener_(folderOpener) {}

// The QPointer turns null when the line edit has already deleted the filter, so it is not deleted
// twice. A filter left in place would go on calling handlers of a controller that is gone.
DestinationController::~DestinationController() {
    // The filter lives as a child of the line edit, which may outlive the controller.
    delete eventFilter_.data();
}

void DestinationController::installEventFilter() {
    // A second call keeps the filter already there, as two would both call the handlers for one
    // event.
    if (eventFilter_ == nullptr) {
        eventFilter_ = new PathdirEventFilter(pathdir_, *this);
    }
}

void DestinationController::pathdirMouseUp() {
    pathdir_.selectAll();
    restoreFolder_ = pathdir_.text();
}

bool DestinationController::pathdirKeyPress(int key) {
    if (!isEnter(key)) {
        return false;
    }
    // The full path goes into the box, so the user sees which folder is meant. An empty text
    // becomes userDataDir with a closing slash.
    if (!QDir::isAbsolutePath(pathdir_.text())) {
        pathdir_.setText(joinFolder(userDataDir_, pathdir_.text()));
    }
    const QString folder = pathdir_.text();
    // Marks the text as dealt with, so applyTyped does not take it a second time. An absolute text
    // has not passed through setText above, which would have cleared the mark as well.
    pathdir_.setModified(false);
    if (refuseTooLong(folder)) {
        return true;
    }
    // Only the first folder has to exist: with no "/medai" on the system, "/medai/usb" is refused
    // here and the message names "/medai", while levels missing further down lead to the question
    // below.
    if (!topLevelFolderExists(folder)) {
        refuseEntry(
            QStringLiteral("%1 does not exist.").arg(folder.section(QLatin1Char('/'), 0, 1)));
        return true;
    }
    if (!QFileInfo(folder).isDir()) {
        if (!prompter_.confirm(CreateFolderText, folder)) {
            pathdir_.setText(restoreFolder_);
            return true;
        }
        // Every missing level is made, as the command line does.
        const QString failure = makeFolders(folder);
        if (!failure.isEmpty()) {
            refuseEntry(failure);
            return true;
        }
    }
    moveTargetJobsTo(folder);
    return true;
}

void DestinationController::pathdirKeyUp(int key) {
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return;
    default:
        break;
    }
    const auto completion =
        completePath(history_.entries(), pathdir_.text(), pathdir_.cursorPosition());
    if (!completion) {
        return;
    }
    // setText moves the caret to the end, so the selection has to be set after it.
    pathdir_.setText(completion->text);
    // Selected from the end back to the caret, so the caret stays where the user typed.
    pathdir_.setSelection(completion->caret + completion->selectionLength,
                          -completion->selectionLength);
}

void DestinationController::pathdirEnter() {
    restoreFolder_ = pathdir_.text();
}

void DestinationController::pathdirExit() {
    pathdir_.setModified(false);
    // Measured on the resolved path, since a relative text grows by the length of userDataDir.
    if (refuseTooLong(resolveDestination(pathdir_.text(), userDataDir_))) {
        return;
    }
    if (namesExistingFolder(pathdir_.text(), userDataDir_)) {
        history_.add(pathdir_.text());
    } else {
        pathdir_.setText(restoreFolder_);
    }
}

void DestinationController::browseBtnClick() {
    const QString current = resolveDestination(pathdir_.text(), userDataDir_);
    const QString start = QFileInfo(current).isDir() ? current : QDir::homePath();
    const QString folder = prompter_.existingFolder(BrowseTitle, start);
    // A cancelled dialog gives an empty folder and ends quietly. The length test stands last
    // because it shows a message and changes the box.
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || refuseTooLong(folder)) {
        return;
    }
    pathdir_.setText(folder);
    history_.add(folder);
    moveTargetJobsTo(folder);
}

void DestinationController::OpenBtnClick() {
    if (namesExistingFolder(pathdir_.text(), userDataDir_)) {
        const QString folder = resolveDestination(pathdir_.text(), userDataDir_);
        if (!folderOpener_.openFolder(folder)) {
            prompter_.message(NoFileManagerText.arg(folder));
        }
    }
}

void DestinationController::moveTargetJobsTo(const QString& folder) {
    // Settled jobs keep the folder their file was written to.
    std::vector<int> rows = targetJobs(jobs_, selection_);
    // Rows waiting for room are moved even when they are not among the target jobs; the search
    // keeps a row from being listed twice.
    for (int row = 0; row < jobs_.rowCount(); ++row) {
        if (jobs_.waitsForRoom(row) && std::find(rows.begin(), rows.end(), row) == rows.end()) {
            rows.push_back(row);
        }
    }
    for (const int row : jobs_.changeableRows(rows)) {
        // Only the folder part changes: "/out" and a cell of "a.mp4" give "/out/a.mp4".
        jobs_.record(row).OutputPath =
            joinFolder(folder, jobs_.cell(row, JobListModel::DestinationColumn));
        jobs_.setWaitsForRoom(row, false);
    }
}

void DestinationController::applyTyped() {
    if (!pathdir_.isModified()) {
        return;
    }
    // Enter goes first because it may create the folder, or put another text in the box after a
    // refusal. Leaving then judges the text that results and adds it to the history when it names
    // an existing folder.
    pathdirKeyPress(Qt::Key_Return);
    pathdirExit();
}

bool DestinationController::refuseTooLong(const QString& folder) {
    if (leavesRoomForNames(folder)) {
        return false;
    }
    prompter_.message(TooLongText);
    pathdir_.setText(restoreFolder_);
    return true;
}

void DestinationController::refuseEntry(const QString& reason) {
    prompter_.message(InvalidFolderText + QStringLiteral("\r\n\r\n") + reason);
    // Put back before the dialog opens, because browseBtnClick starts from the text in the box;
    // cancelling the dialog then leaves the remembered folder in place.
    pathdir_.setText(restoreFolder_);
    browseBtnClick();
}
