/*
 * Gives a dialog the main window's font and place, and ties its native window to its owner's.
 */
#include "platform/dialog_look.h"

#include <QLabel>
#include <QRect>
#include <QWidget>
#include <QWindow>

void adoptMainWindowLook(QWidget& dialog, const QWidget& mainWindow) {
    dialog.setFont(mainWindow.font());
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // The size hint counts only once style and font are applied. A label grows but never
        // shrinks: 80 wide with a hint of 95 becomes 95.
        label->ensurePolished();
        label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
    }
}

void placeOnMainWindow(QWidget& dialog, const QWidget& mainWindow) {
    constexpr int BelowTop = 94;
    const QRect main = mainWindow.frameGeometry();
    dialog.move(main.left() + (main.width() - dialog.width()) / 2, main.top() + BelowTop);
    keepInFrontOf(dialog, mainWindow);
}

void keepInFrontOf(QWidget& dialog, const QWidget& owner) {
    // An owner without a native window yet leaves the dialog untied.
    if (QWindow* window = owner.windowHandle()) {
        dialog.winId(); // makes the dialog's own window handle
        dialog.windowHandle()->setTransientParent(window);
    }
}
