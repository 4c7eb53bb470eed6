/*
 * Paints one picture fitted into the widget and shows over it what a crop removes. The setters
 * only store their value and ask for a repaint; both rectangles are worked out afresh from the
 * frame, the edges and the widget's size. The edges outlive a change of frame or text, so a new
 * frame appears with the crop already set.
 */
#include "preview/crop_picture.h"

#include <QPainter>

#include <algorithm>

CropPicture::CropPicture(QWidget* parent)
    : QWidget(parent) {
    // Qt then does not clear the background, so paintEvent() has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CropPicture::showText(const QString& text) {
    frame_ = QImage();
    text_ = text;
    setToolTip(QString());
    update();
}

void CropPicture::showFrame(const QImage& frame) {
    frame_ = frame;
    text_.clear();
    setToolTip(QStringLiteral("%1 x %2 pixels").arg(frame.width()).arg(frame.height()));
    update();
}

void CropPicture::setEdges(const Edges& edges) {
    edges_ = edges;
    update();
}

QRect CropPicture::frameRect() const {
    if (frame_.isNull()) {
        return {};
    }
    // A 1920 x 1080 frame in a 320 x 240 widget becomes 320 x 180, placed 30 pixels down.
    const QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

QRect CropPicture::keptRect() const {
    const QRect shown = frameRect();
    if (shown.isEmpty()) {
        return {};
    }
    const double sx = static_cast<double>(shown.width()) / frame_.width();
    const double sy = static_cast<double>(shown.height()) / frame_.height();
    // Edges that meet or cross leave nothing: the outline shrinks to a line, never turns over.
    const int left = std::min(edges_.left, frame_.width());
    const int right = std::max(left, frame_.width() - edges_.right);
    const int top = std::min(edges_.top, frame_.height());
    const int bottom = std::max(top, frame_.height() - edges_.bottom);
    // QRect's corner points are inclusive, hence the -1. At a scale of 1/6, cutting 192 from both
    // sides of 1920 keeps 32 to 287.
    return QRect(
        QPoint(shown.left() + qRound(left * sx), shown.top() + qRound(top * sy)),
        QPoint(shown.left() + qRound(right * sx) - 1, shown.top() + qRound(bottom * sy) - 1));
}

void CropPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull()) {
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, text_);
        return;
    }
    const QRect shown = frameRect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shown, frame_);
    const QRect kept = keptRect();
    // What goes is dimmed; what stays is outlined.
    QRegion cut(shown);
    cut -= QRegion(kept);
    for (const QRect& part : cut) {
        painter.fillRect(part, QColor(0, 0, 0, 160));
    }
    painter.setPen(QPen(QColor(255, 220, 0), 1, Qt::DashLine));
    // A one-pixel pen draws one pixel past the rectangle's size, so it is shrunk to keep the
    // outline inside the kept part.
    painter.drawRect(kept.adjusted(0, 0, -1, -1));
}
