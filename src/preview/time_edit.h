#pragma once

#include <QLineEdit>

// A "hh:mm:ss" field edited by overwriting: one character is always selected (or the whole
// time, after Ctrl+A or Tab), a typed digit replaces the first selected one, a digit at a
// separator steps over it, Backspace only moves the selection left, and the separators cannot
// be typed over. Nothing else changes the text from the user's
// side: no paste, cut, delete, undo, drag and drop, input method or context menu.
class TimeEdit final : public QLineEdit {
    Q_OBJECT

public:
    explicit TimeEdit(QWidget* parent = nullptr);

    // While a typed digit goes in: the text and the selection before it, to put back when the
    // change is refused.
    bool isTyping() const { return typing_; }
    void undoTyping();

    // The selection becomes the one character at the caret.
    void selectOneAtCaret();
    // Ctrl+A or Tab selected the whole time.
    bool wholeSelected() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    bool typing_ = false;
    bool undone_ = false;
    QString textBefore_;
    int caretBefore_ = 0;
};
