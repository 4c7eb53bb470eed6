#include "jobs/add_progress.h"

#include "jobs/file_addition.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

#include <limits>

void AddProgress::run(FileAddition& addition, const QStringList& paths, QWidget* window) {
    QProgressDialog dialog(window);
    dialog.setObjectName(QStringLiteral("addProgress"));
    // The bar counts files as the label does: "file 20 of 60" fills it to 20 of 60.
    auto* bar = new QProgressBar(&dialog);
    bar->setObjectName(QStringLiteral("addProgressBar"));
    bar->setFormat(QStringLiteral("%v of %m"));
    dialog.setBar(bar);
    dialog.setWindowTitle(QStringLiteral("Adding files"));
    dialog.setCancelButtonText(QStringLiteral("Cancel"));
    dialog.setRange(0, static_cast<int>(paths.size()));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // Shown by this code alone, never by the dialog's own estimate.
    dialog.setMinimumDuration(std::numeric_limits<int>::max());
    dialog.setMinimumWidth(360);
    QObject::connect(&dialog, &QProgressDialog::canceled, &addition, &FileAddition::cancel);
    QObject::connect(&addition, &FileAddition::probing, &dialog,
                     [&dialog](int index, int total, const QString& path) {
                         dialog.setLabelText(QStringLiteral("Probing file %1 of %2:\n%3")
                                                 .arg(index + 1)
                                                 .arg(total)
                                                 .arg(QFileInfo(path).fileName()));
                         dialog.setValue(index + 1);
                     });

    QEventLoop loop;
    QObject::connect(&addition, &FileAddition::finished, &loop, &QEventLoop::quit);
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &loop, [&dialog, &loop] {
        dialog.show();
        loop.quit();
    });

    addition.start(paths);
    if (!addition.isFinished() && paths.size() <= FewFiles) {
        later.start(ShowAfterMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!addition.isFinished()) {
        dialog.show();
        loop.exec();
    }
}
