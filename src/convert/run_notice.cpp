/*
 * Counts the jobs of one run and turns the counts into a desktop notification when it ends. The
 * counters and the folder carry over from runStarted through each jobEnded to runEnded, which
 * clears them again.
 */
#include "convert/run_notice.h"

#include <QStringList>

#include <utility>

#include "platform/notifier.h"
#include "records/job_list_model.h"

#include <QFileInfo>

RunNotice::RunNotice(const JobListModel& model, Notifier* notifier,
                     std::function<void(const QString&)> openFolder)
    : model_(model)
    , notifier_(notifier)
    , openFolder_(std::move(openFolder)) {}

void RunNotice::runStarted() {
    converted_ = 0;
    failed_ = 0;
    folder_.clear();
}

// The count goes up before the folder is chosen, so a failed job sets the folder only while
// nothing has been converted. A row outside the model is still counted but leaves the folder as it
// was.
void RunNotice::jobEnded(int row, bool succeeded) {
    (succeeded ? converted_ : failed_)++;
    // The folder of the last converted file; of the last job when none was converted.
    if ((succeeded || converted_ == 0) && row >= 0 && row < model_.rowCount()) {
        folder_ = QFileInfo(model_.record(row).OutputPath).absolutePath();
    }
}

void RunNotice::runEnded() {
    // Copied and reset before the early return, so the counts start anew even when nothing is
    // sent.
    const int converted = converted_;
    const int failed = failed_;
    const QString folder = folder_;
    converted_ = 0;
    failed_ = 0;
    folder_.clear();
    if (notifier_ == nullptr || converted + failed == 0) {
        return;
    }
    // The action captures its own copies of the callback and folder, so it needs neither this
    // object nor the cleared member when it runs.
    notifier_->notify(summary(converted, failed), QStringLiteral("Open Folder"),
                      [open = openFolder_, folder] { open(folder); });
}

QString RunNotice::summary(int converted, int failed) {
    QString text = converted == 1 ? QStringLiteral("1 file converted")
                                  : QStringLiteral("%1 files converted").arg(converted);
    if (failed > 0) {
        text += QStringLiteral(", %1 failed").arg(failed);
    }
    return text;
}

QString RunNotice::runSummary(int converted, int partial, int failed, int stopped) {
    QStringList parts{QStringLiteral("%1 converted").arg(converted)};
    const std::pair<int, const char*> others[] = {
        {partial, "partly converted"}, {failed, "failed"}, {stopped, "stopped"}};
    for (const auto& [count, word] : others) {
        if (count > 0) {
            parts << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(word));
        }
    }
    return parts.join(QStringLiteral(", "));
}
