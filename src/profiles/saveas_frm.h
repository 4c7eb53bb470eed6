#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TsaveasFrm;
}
class QLineEdit;

// Asks for the name of a new user profile. Made once at start-up: the edit keeps what was
// typed last from one use to the next.
class TsaveasFrm final : public QDialog {
    Q_OBJECT

public:
    explicit TsaveasFrm(QWidget* parent = nullptr);
    ~TsaveasFrm() override;

    QLineEdit& profileEdit1() const;

protected:
    // The edit takes the focus whenever the dialog shows.
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TsaveasFrm> ui;
};
