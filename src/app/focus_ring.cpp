/*
 * Keeps a coloured frame around the window's focused control. Each focus change in the application
 * moves an event filter from the old control to the new one, and that filter's move, resize, show
 * and hide events lead to the same placing step, so the frame is computed in one place.
 */
#include "app/focus_ring.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace {

// Stands out on the teal skin, on the light list panel and on white fields alike.
const QColor RingColour(0xff, 0xc1, 0x07);

} // namespace

FocusRing::FocusRing(QWidget& window)
    : QWidget(&window)
    , window_(window) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusMoved(now); });
}

void FocusRing::focusMoved(QWidget* now) {
    if (target_ != nullptr) {
        target_->removeEventFilter(this);
    }
    // Focus on the window itself or in another top-level window, such as a dialog, gives no
    // target, and the ring hides.
    const bool ours = now != nullptr && now != &window_ && now->window() == &window_;
    target_ = ours ? now : nullptr;
    if (target_ != nullptr) {
        target_->installEventFilter(this);
    }
    follow();
}

void FocusRing::follow() {
    if (target_ == nullptr || !target_->isVisible()) {
        hide();
        return;
    }
    const QRect around(target_->mapTo(&window_, QPoint(0, 0)), target_->size());
    // The ring lies outside the control: one of 100x20 at (10, 10) gets a ring of 104x24 at (8,
    // 8).
    setGeometry(around.adjusted(-Width, -Width, Width, Width));
    // The ring's middle stays clear: only its edge covers the window.
    setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(Width, Width, -Width, -Width))));
    show();
    raise();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), RingColour);
}
