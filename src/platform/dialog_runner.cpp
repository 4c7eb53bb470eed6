#include "platform/dialog_runner.h"

#include <QDialog>
#include <QRect>

int ModalDialogRunner::run(QDialog& dialog) {
    return dialog.exec();
}

void placeOnMainWindow(QWidget& dialog, const QWidget& mainWindow) {
    constexpr int BelowTop = 94;
    const QRect main = mainWindow.frameGeometry();
    dialog.move(main.left() + (main.width() - dialog.width()) / 2, main.top() + BelowTop);
}
