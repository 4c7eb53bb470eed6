/*
 * Shows a name prompt that ends accepted or rejected and leaves judging the text to the caller,
 * which reads it through profileEdit1().
 */
#include "profiles/saveas_frm.h"

#include "ui_saveas_frm.h"

#include "platform/accessible_names.h"

TsaveasFrm::TsaveasFrm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TsaveasFrm>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Freezes the size the form has just set up, so it must follow setupUi().
    setFixedSize(size());
    connect(ui->okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    giveAccessibleNames(*this);
}

TsaveasFrm::~TsaveasFrm() = default;

QLineEdit& TsaveasFrm::profileEdit1() const {
    return *ui->profileEdit1;
}

void TsaveasFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ui->profileEdit1->setFocus();
}
