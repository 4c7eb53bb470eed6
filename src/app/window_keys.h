#pragma once

#include <QList>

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
};

// Installs the window's keyboard: the shortcuts above, Ctrl+A selecting every row of the
// list, and the Tab order of `tabOrder` (the window from top to bottom). The objects
// created are children of the widgets given.
void installWindowKeys(QWidget& window, QAbstractItemView& list, QAbstractButton& startButton,
                       const QList<QWidget*>& tabOrder, const WindowKeyActions& actions);
