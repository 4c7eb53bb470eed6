/*
 * Draws a slider's selected range as a translucent band over the finished base painting; the
 * setters store the bounds unchecked and request a repaint.
 */
#include "preview/range_slider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

RangeSlider::RangeSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {}

void RangeSlider::setSelStart(int value) {
    selStart_ = value;
    update();
}

void RangeSlider::setSelEnd(int value) {
    selEnd_ = value;
    update();
}

void RangeSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    // Equal bounds pass this test and still show, as a band one pixel wide.
    if (selEnd_ < selStart_ || maximum() <= minimum()) {
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre travels this far, so the band's ends line up with it: groove at 0, 200
    // wide, handle 10, range 0 to 100 puts 50 at 5 + 95 = 100.
    const int span = groove.width() - handle.width();
    const auto xOf = [&](int value) {
        // Bounds outside the slider's range are drawn at its nearest end.
        const int clamped = qBound(minimum(), value, maximum());
        return groove.x() + handle.width() / 2 +
               QStyle::sliderPositionFromValue(minimum(), maximum(), clamped, span);
    };
    const int left = xOf(selStart_);
    const int right = xOf(selEnd_);
    QColor band = palette().color(QPalette::Highlight);
    band.setAlpha(150);
    QPainter painter(this);
    const int height = qMax(4, groove.height() / 2);
    painter.fillRect(QRect(left, groove.center().y() - height / 2, qMax(1, right - left), height),
                     band);
}
