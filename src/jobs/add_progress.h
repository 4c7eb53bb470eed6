#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class FileAddition;
class QProgressBar;
class QProgressDialog;
class QWidget;

// Shows an adding's progress while the window stays live: a dialog names the file being
// probed and offers Cancel. Several files show it at once; a few show it only when they take
// a while (a slow or stuck probe), so a quick add never flashes a dialog. Until it shows,
// clicks and keys meant for the window are held back, so nothing can change the list halfway
// through; drops still arrive, and join the adding. While another modal box is open (a
// refused file's message) the dialog waits for it to be answered: shown over the box, it
// would take the box's input. The hold ends and the dialog goes the moment the adding has
// finished.
class AddProgress final : public QObject {
    Q_OBJECT

public:
    AddProgress(FileAddition& addition, int files, QWidget* window);
    ~AddProgress() override;

    static constexpr int FewFiles = 3;
    static constexpr int ShowAfterMs = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    void end();
    void hold(bool on);

    QWidget* window_;
    QPointer<QProgressDialog> dialog_;
    QProgressBar* bar_ = nullptr; // the dialog's
    QTimer later_;
    bool holding_ = false;
    bool due_ = false; // the dialog waits for another modal box to close
};
