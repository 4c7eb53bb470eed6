#pragma once

#include <QString>

class Prompter;
class UrlOpener;

// The help page: the first "*.html" file in ExeDir by name.
QString findHelpFile(const QString& exeDir);

// Opens the help page in the desktop's browser. Without a page: " Help file is
// constructing !" in a box with an empty title; when the desktop cannot open it: a box that
// shows the file's name alone.
void openHelpFile(const QString& exeDir, Prompter& prompter, UrlOpener& opener);
