#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

// A top-level window of another program, as the window search sees it.
struct ForeignWindow {
    quint32 id = 0;
    qint64 pid = 0; // the owner's process id as the window states it; 0 when it states none
};

// The player's window as another program's window: found by its title, shown inside one of
// our panels, sent keys. One implementation per display system; tests use a fake.
class PlayerWindows {
public:
    virtual ~PlayerWindows() = default;

    // Viewable top-level windows titled exactly `title`, wherever a window manager put them
    // (inside its frames, however deep). Empty when there is no display to look at.
    virtual QList<ForeignWindow> windowsTitled(const QString& title) = 0;

    // Shows the window inside `panel` at `place`. Returns the widget that holds it, a child
    // of the panel that the caller deletes when the window's program ends; null on failure.
    virtual QWidget* embed(quint32 window, QWidget* panel, const QRect& place) = 0;

    // A key press and release of a letter ('p', 'q') sent to the window, whatever window has
    // the keyboard focus. A window that has gone away is no error.
    virtual void sendKey(quint32 window, char letter) = 0;

    // True when the keyboard focus rests in a window that is neither `window` nor inside it:
    // another program has it. Focus on no window at all (as when an embedded player's window
    // is moved under ours and the focus it had falls back) is not outside.
    virtual bool focusOutside(quintptr window) = 0;
};
