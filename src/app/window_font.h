#pragma once

#include <QFont>
#include <QStringList>

class QWidget;

// True when every caption of the window fits its place with the fonts its controls have now:
// a label's text ends before the next control on its row (or inside the picture button it
// labels), a push button's text leaves a little room on either side, and every item of a
// drop-down list fits the list's text field (the profile list, which shows long names as a
// hint, excepted).
bool captionsFit(const QWidget& window);

// Gives the window the first of the faces that are installed, at the first of the pixel
// sizes, with which every caption fits; when none fits, the first installed face at the
// smallest size. Returns the font chosen.
QFont chooseWindowFont(QWidget& window, const QStringList& families, const QList<int>& sizes);
