#include "preview/crop_dialog.h"

#include "ui_crop_dialog.h"

#include "platform/accessible_names.h"
#include "preview/crop_picture.h"
#include "records/start_record.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

namespace {

constexpr int KeepOriginal = 1;

// An edge's text as the spin edit's value; a text that is no number shows as no crop.
int edgeValue(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

QString edgeText(int value) {
    return value > 0 ? QString::number(value) : QString();
}

} // namespace

TCropFrm::TCropFrm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TCropFrm>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Wider than the values alone by the picture that shows what they cut.
    setFixedSize(613, 274);
    for (QSpinBox* edit : {ui->Upedit, ui->leftedit, ui->rightedit, ui->downedit}) {
        edit->installEventFilter(this);
        connect(edit, &QSpinBox::valueChanged, this, &TCropFrm::edgesChanged);
    }
    connect(ui->suiButton1, &QPushButton::clicked, this, &TCropFrm::suiButton1Click);
    connect(ui->suiButton2, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->suiButton3, &QPushButton::clicked, this, &QDialog::reject);
    giveAccessibleNames(*this);
}

TCropFrm::~TCropFrm() = default;

void TCropFrm::loadFrom(const TStartRecord& record) {
    ui->zoomCombox->setCurrentIndex(record.ZoomMode);
    ui->Upedit->setValue(edgeValue(record.CropTop));
    ui->leftedit->setValue(edgeValue(record.CropLeft));
    ui->rightedit->setValue(edgeValue(record.CropRight));
    ui->downedit->setValue(edgeValue(record.CropBottom));
}

void TCropFrm::storeInto(TStartRecord& record) const {
    record.ZoomMode = ui->zoomCombox->currentIndex();
    record.CropTop = edgeText(ui->Upedit->value());
    record.CropLeft = edgeText(ui->leftedit->value());
    record.CropRight = edgeText(ui->rightedit->value());
    record.CropBottom = edgeText(ui->downedit->value());
}

void TCropFrm::showPictureText(const QString& text) {
    ui->cropPicture->showText(text);
}

void TCropFrm::showPicture(const QImage& frame) {
    ui->cropPicture->showFrame(frame);
}

CropPicture* TCropFrm::picture() const {
    return ui->cropPicture;
}

void TCropFrm::edgesChanged() {
    ui->cropPicture->setEdges({ui->Upedit->value(), ui->leftedit->value(), ui->rightedit->value(),
                               ui->downedit->value()});
}

void TCropFrm::suiButton1Click() {
    for (QSpinBox* edit : {ui->Upedit, ui->leftedit, ui->rightedit, ui->downedit}) {
        edit->setValue(0);
    }
    ui->zoomCombox->setCurrentIndex(KeepOriginal);
}

bool TCropFrm::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QSpinBox*>(watched);
    if (edit == nullptr) {
        return QDialog::eventFilter(watched, event);
    }
    // The wheel turns an edge only while its edit has the focus, so scrolling over the
    // dialog never changes a crop by accident.
    if (event->type() == QEvent::Wheel && !edit->hasFocus()) {
        event->ignore();
        return true;
    }
    // Digits may be typed; any other character is refused with a beep.
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        const QChar c = text.isEmpty() ? QChar() : text.at(0);
        if (c.isPrint() && (c < QLatin1Char('0') || c > QLatin1Char('9'))) {
            QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
