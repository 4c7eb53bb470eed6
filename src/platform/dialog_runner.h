#pragma once

class QDialog;

// Shows a modal dialog and waits for it to close. The windows open their modal dialogs through
// here, so tests drive a dialog's controls and close it instead of running a nested loop.
class DialogRunner {
public:
    virtual ~DialogRunner() = default;

    // QDialog::Accepted when the dialog closed with OK, anything else for Cancel.
    virtual int run(QDialog& dialog) = 0;
};

// The real thing: QDialog::exec.
class ModalDialogRunner final : public DialogRunner {
public:
    int run(QDialog& dialog) override;
};
