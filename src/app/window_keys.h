#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QWidget;

// What the window's keys do; each is one of the window's handlers.
struct WindowKeyActions {
    std::function<void()> addFiles;     // Ctrl+O
    std::function<void()> renameOutput; // F2
    std::function<void()> removeRows;   // Delete, in the list
    std::function<void()> start;        // Return or Enter on the Start button
    std::function<void()> trim;         // Ctrl+T
    std::function<void()> crop;         // Ctrl+R
    std::function<void()> effect;       // Ctrl+E
    std::function<void()> log;          // Ctrl+L
    std::function<void()> stopRun;      // Escape or Ctrl+. (asks first)
};

// The keys of the actions above, for the hints that tell them.
namespace WindowKey {
inline const QKeySequence Trim(Qt::CTRL | Qt::Key_T);
inline const QKeySequence Crop(Qt::CTRL | Qt::Key_R);
inline const QKeySequence Effect(Qt::CTRL | Qt::Key_E);
inline const QKeySequence Log(Qt::CTRL | Qt::Key_L);
inline const QKeySequence StopRun(Qt::Key_Escape);
inline const QKeySequence StopRunToo(Qt::CTRL | Qt::Key_Period);
} // namespace WindowKey

// A hint that tells its keys on a line of its own below `text` (which may be empty).
QString hintWithKeys(const QString& text, const QList<QKeySequence>& keys);

// Installs the window's keyboard: the shortcuts above, Ctrl+A selecting every row of the
// list, and the Tab order of `tabOrder` (the window from top to bottom). The objects
// created are children of the widgets given.
void installWindowKeys(QWidget& window, QAbstractItemView& list, QAbstractButton& startButton,
                       const QList<QWidget*>& tabOrder, const WindowKeyActions& actions);
