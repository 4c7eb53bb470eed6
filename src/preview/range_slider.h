#pragma once

#include <QSlider>

// A horizontal slider that also shows a selected range of its values, painted over the
// groove (Qt's slider has no selection of its own).
class RangeSlider final : public QSlider {
    Q_OBJECT

public:
    explicit RangeSlider(QWidget* parent = nullptr);

    int selStart() const { return selStart_; }
    int selEnd() const { return selEnd_; }
    void setSelStart(int value);
    void setSelEnd(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int selStart_ = 0;
    int selEnd_ = 100;
};
