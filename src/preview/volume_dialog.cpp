#include "preview/volume_dialog.h"

#include "ui_volume_dialog.h"

#include "platform/accessible_names.h"
#include "records/start_record.h"

#include <QEvent>
#include <QSignalBlocker>

namespace {

constexpr int Unchanged = 100;

} // namespace

TEffectFrm::TEffectFrm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TEffectFrm>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(413, 176);
    ui->vsize->hide();
    ui->TrackBar1->installEventFilter(this);
    connect(ui->TrackBar1, &QSlider::valueChanged, this, &TEffectFrm::TrackBar1Change);
    connect(ui->suiButton4, &QPushButton::clicked, this, &TEffectFrm::suiButton4Click);
    connect(ui->okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->suiButton3, &QPushButton::clicked, this, &QDialog::reject);
    giveAccessibleNames(*this);
}

TEffectFrm::~TEffectFrm() = default;

void TEffectFrm::loadFrom(const TStartRecord& record) {
    // The job's figure shows from the start, not only once the slider has moved; the slider
    // has the focus, so the arrow keys move it and the tip goes with the focus as usual.
    const QSignalBlocker blocker(ui->TrackBar1);
    ui->TrackBar1->setValue(record.VolumePercent);
    TrackBar1Change(ui->TrackBar1->value());
    ui->TrackBar1->setFocus();
}

void TEffectFrm::storeInto(TStartRecord& record) const {
    record.VolumePercent = ui->TrackBar1->value();
}

void TEffectFrm::suiButton4Click() {
    ui->TrackBar1->setValue(Unchanged);
}

int TEffectFrm::tipLeft(int p) {
    // The tip follows the slider's knob and stays inside the group box at both ends.
    if (p <= 207) {
        return p + 12;
    }
    return p > 347 ? p - 11 : p - 5;
}

void TEffectFrm::TrackBar1Change(int p) {
    ui->vsize->setText(QString::number(p));
    ui->vsize->move(tipLeft(p), ui->vsize->y());
    ui->vsize->show();
}

void TEffectFrm::TrackBar1Exit() {
    ui->vsize->hide();
}

bool TEffectFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->TrackBar1 && event->type() == QEvent::FocusOut) {
        TrackBar1Exit();
    }
    return QDialog::eventFilter(watched, event);
}
