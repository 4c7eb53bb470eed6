/*
 * Passes the dialog's own result code straight through from exec().
 */
#include "platform/dialog_runner.h"

#include <QDialog>

int ModalDialogRunner::run(QDialog& dialog) {
    return dialog.exec();
}
