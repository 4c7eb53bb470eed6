#include "dest/pathdir_event_filter.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// A message box or the folder dialog taking the focus, or another application getting
// active, is not the user leaving the box; reacting to it would undo the entry under way.
bool isWindowSwitch(const QFocusEvent& event) {
    return event.reason() == Qt::ActiveWindowFocusReason || event.reason() == Qt::PopupFocusReason;
}

} // namespace

PathdirEventFilter::PathdirEventFilter(QLineEdit& pathdir, PathdirHandlers& controller)
    : QObject(&pathdir)
    , controller_(controller) {
    pathdir.installEventFilter(this);
}

bool PathdirEventFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        controller_.pathdirMouseUp();
        break;
    case QEvent::KeyPress:
        // Enter is consumed, so no default button of the window fires as well.
        return controller_.pathdirKeyPress(static_cast<QKeyEvent*>(event)->key());
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key repeats its press, and its release only once it is let go.
        if (!key->isAutoRepeat()) {
            controller_.pathdirKeyUp(key->key());
        }
        break;
    }
    case QEvent::FocusIn:
        if (!isWindowSwitch(*static_cast<QFocusEvent*>(event))) {
            controller_.pathdirEnter();
        }
        break;
    case QEvent::FocusOut:
        if (!isWindowSwitch(*static_cast<QFocusEvent*>(event))) {
            controller_.pathdirExit();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
