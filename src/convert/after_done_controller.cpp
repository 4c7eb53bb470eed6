#include "convert/after_done_controller.h"

#include "platform/power_service.h"

#include <QFileInfo>

AfterDoneController::AfterDoneController(const JobListModel& jobs, PowerService& power,
                                         Prompter& prompter, Notifier* notifier,
                                         std::function<void(const QString&)> openFolder,
                                         WindowHooks hooks, QObject* parent)
    : QObject(parent)
    , power_(power)
    , prompter_(prompter)
    , hooks_(std::move(hooks))
    , openFolder_(openFolder)
    , guard_(power, prompter, {hooks_.converting, hooks_.stopPreview})
    , notice_(jobs, notifier, std::move(openFolder)) {}

void AfterDoneController::runStarted() {
    notice_.runStarted();
}

void AfterDoneController::jobStarted(int row) {
    // Several jobs may convert at once: the locks go with the last of them.
    converting_.insert(row);
    guard_.jobStarted();
}

void AfterDoneController::jobEnded(int row, bool succeeded) {
    // A job that failed before its tool started held nothing.
    if (converting_.remove(row) && converting_.isEmpty()) {
        guard_.jobEnded();
    }
    notice_.jobEnded(row, succeeded);
}

void AfterDoneController::runEnded(AfterDone choice) {
    // The folder the files went to, which the destination box may no longer show: a folder
    // chosen during the last job applies to later jobs only.
    const QString folder = notice_.folder();
    notice_.runEnded();
    std::function<void()> openOutput = hooks_.openOutput;
    if (!folder.isEmpty() && openFolder_) {
        openOutput = [open = openFolder_, folder] {
            if (QFileInfo(folder).isDir()) {
                open(folder);
            }
        };
    }
    runAfterDone(choice, power_, prompter_, {openOutput, hooks_.finishSession, hooks_.quit});
}

void AfterDoneController::leaving() {
    // Jobs cut off by leaving hold nothing off any more.
    converting_.clear();
    guard_.jobEnded();
}

bool AfterDoneController::QueryEndSessionHandler(bool mayShowWarning) {
    return guard_.QueryEndSessionHandler(mayShowWarning);
}
