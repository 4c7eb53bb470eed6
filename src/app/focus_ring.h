#pragma once

#include <QPointer>
#include <QWidget>

// A ring drawn around whichever control of the window has the keyboard focus, so that the
// focus can be seen on every control alike (the skin's picture buttons and the Start picture
// draw none of their own). It lies over the window, takes no input and follows the focus.
class FocusRing final : public QWidget {
    Q_OBJECT

public:
    explicit FocusRing(QWidget& window);

    // The control the ring is around, or null while it is hidden.
    QWidget* target() const { return target_; }

    static constexpr int Width = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusMoved(QWidget* now);
    void follow();

    QWidget& window_;
    QPointer<QWidget> target_;
};
