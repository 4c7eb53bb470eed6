#include "preview/time_edit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace {

constexpr int TimeTextLength = 8;

// Keys that move the caret or leave the field (to the dialog's buttons) and change nothing.
bool isNavigation(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

} // namespace

TimeEdit::TimeEdit(QWidget* parent)
    : QLineEdit(parent) {
    setMaxLength(TimeTextLength);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setDragEnabled(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void TimeEdit::selectOneAtCaret() {
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    setSelection(caret, 1);
}

bool TimeEdit::wholeSelected() const {
    return hasSelectedText() && selectedText().size() == text().size() && text().size() > 1;
}

void TimeEdit::undoTyping() {
    const QSignalBlocker blocker(this);
    undone_ = true;
    setText(textBefore_);
    setSelection(caretBefore_, 1);
}

void TimeEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        // The whole time, to be typed over from its start.
        selectAll();
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        // Backspace never deletes: it selects the character to the left; over the whole
        // time it goes back to the start, where the next digit goes.
        const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
        if (wholeSelected()) {
            setSelection(0, 1);
        } else if (caret > 0) {
            setSelection(caret - 1, 1);
        }
        return;
    }
    const Qt::KeyboardModifiers commands =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (isNavigation(event->key()) && commands == Qt::NoModifier) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString typed = event->text();
    const bool digit = typed.size() == 1 && typed[0] >= QLatin1Char('0') &&
                       typed[0] <= QLatin1Char('9') && commands == Qt::NoModifier;
    const bool separator = typed == QStringLiteral(":") && commands == Qt::NoModifier;
    int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    // As in a masked field: at a separator, a digit (or the separator itself) steps over it,
    // so "00:00:03" and "000003" can be typed straight through.
    if ((digit || separator) && text().mid(caret, 1) == QStringLiteral(":")) {
        ++caret;
        setSelection(caret, 1);
    }
    if (!digit) {
        return;
    }
    QString next = text();
    if (hasSelectedText()) {
        // Over a longer selection the digit still takes only the first character's place.
        next.replace(caret, 1, typed);
    } else if (next.size() < maxLength()) {
        next.insert(caret, typed);
    } else {
        return;
    }
    textBefore_ = text();
    caretBefore_ = caret;
    typing_ = true;
    undone_ = false;
    setText(next);
    typing_ = false;
    if (!undone_) {
        setCursorPosition(caret + 1);
    }
}

void TimeEdit::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    // The whole time stays selected (Ctrl+A, Tab) until a digit or a move.
    if (!wholeSelected()) {
        selectOneAtCaret();
    }
}

void TimeEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // The dialog writes its times with the caret behind the last digit, where nothing can be
    // typed over: a field that gets the focus so is ready at its first digit.
    if (!hasSelectedText() && cursorPosition() >= text().size()) {
        setSelection(0, 1);
    }
}

void TimeEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QLineEdit::mousePressEvent(event);
    }
    selectOneAtCaret();
}

void TimeEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button would paste the X selection: it only places nothing here.
    if (event->button() == Qt::LeftButton) {
        QLineEdit::mouseReleaseEvent(event);
    }
    selectOneAtCaret();
}

void TimeEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    selectOneAtCaret();
}

void TimeEdit::inputMethodEvent(QInputMethodEvent* event) {
    event->ignore();
}
