#include "jobs/add_progress.h"

#include "jobs/file_addition.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QProgressBar>
#include <QProgressDialog>

#include <limits>

AddProgress::AddProgress(FileAddition& addition, int files, QWidget* window)
    : QObject(window)
    , window_(window)
    , dialog_(new QProgressDialog(window)) {
    QProgressDialog& dialog = *dialog_;
    dialog.setObjectName(QStringLiteral("addProgress"));
    // The bar counts files as the label does: "file 20 of 60" fills it to 20 of 60.
    auto* bar = new QProgressBar(&dialog);
    bar->setObjectName(QStringLiteral("addProgressBar"));
    bar->setFormat(QStringLiteral("%v of %m"));
    dialog.setBar(bar);
    bar_ = bar;
    dialog.setWindowTitle(QStringLiteral("Adding files"));
    dialog.setCancelButtonText(QStringLiteral("Cancel"));
    dialog.setRange(0, files);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // Shown by this code alone, never by the dialog's own estimate.
    dialog.setMinimumDuration(std::numeric_limits<int>::max());
    dialog.setMinimumWidth(360);
    dialog.hide();
    connect(&dialog, &QProgressDialog::canceled, &addition, &FileAddition::cancel);
    connect(&addition, &FileAddition::probing, this,
            [this](int index, int total, const QString& path) {
                dialog_->setMaximum(total);
                dialog_->setLabelText(QStringLiteral("Probing file %1 of %2:\n%3")
                                          .arg(index + 1)
                                          .arg(total)
                                          .arg(QFileInfo(path).fileName()));
                // The bar itself: the dialog's own setValue runs the event loop while it is
                // modal, inside the adding's handing over.
                bar_->setValue(index + 1);
                if (total > FewFiles) {
                    show(); // files joined: now it is a long adding
                }
            });
    // Not left to the deferred deletion: until it runs, clicks meant for the window would
    // still be held back, and inside another box's event loop it waits for that box.
    connect(&addition, &FileAddition::finished, this, &AddProgress::end);

    later_.setSingleShot(true);
    connect(&later_, &QTimer::timeout, this, &AddProgress::show);
    if (files > FewFiles) {
        show();
    } else {
        hold(true);
        later_.start(ShowAfterMs);
    }
}

AddProgress::~AddProgress() {
    hold(false);
    delete dialog_.data();
}

void AddProgress::show() {
    later_.stop();
    if (dialog_->isVisible()) {
        return;
    }
    // A window-modal dialog shown after an open box blocks that box, whose buttons and keys
    // then do nothing while the adding waits for its answer.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != dialog_) {
        due_ = true;
        hold(true); // also tells when the box has gone
        return;
    }
    due_ = false;
    hold(false); // from now on the dialog keeps the window's input
    dialog_->show();
}

void AddProgress::end() {
    later_.stop();
    due_ = false;
    hold(false);
    if (dialog_) {
        dialog_->hide();
    }
    deleteLater();
}

void AddProgress::hold(bool on) {
    if (on == holding_) {
        return;
    }
    holding_ = on;
    if (on) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool AddProgress::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowUnblocked:
        // Shown once the event loop is back: the answered box's adding may end first.
        if (due_ && watched == window_) {
            later_.start(0);
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu: {
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget != nullptr && widget->window() == window_;
    }
    default:
        return false;
    }
}
