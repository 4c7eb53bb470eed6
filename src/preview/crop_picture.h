#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The crop dialog's picture: one frame of the source, scaled into the widget with its shape
// kept, with what the crop cuts away shaded and the part kept outlined. Until the frame comes
// (or when it cannot) it shows a short text instead.
class CropPicture final : public QWidget {
    Q_OBJECT

public:
    explicit CropPicture(QWidget* parent = nullptr);

    // Pixels cut from each edge of the source.
    struct Edges {
        int top = 0;
        int left = 0;
        int right = 0;
        int bottom = 0;
    };

    void showText(const QString& text);
    // The frame, in the source's own size, so the edges count in its pixels.
    void showFrame(const QImage& frame);
    void setEdges(const Edges& edges);

    bool hasFrame() const { return !frame_.isNull(); }
    const QString& text() const { return text_; }
    // Where the frame and the part kept stand in the widget; empty without a frame.
    QRect frameRect() const;
    QRect keptRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage frame_;
    QString text_;
    Edges edges_;
};
