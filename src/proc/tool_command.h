#pragma once

#include <QString>
#include <QStringList>

// One start of a tool: the program word (looked up in ExeDir), the argument list the process
// is started with, and the text form shown in the log and compared in tests. Arguments are
// never re-parsed from the text, so no file name can add options.
struct ToolCommand {
    QString program;       // "Quodec" or "Vuplay"
    QStringList arguments; // starting with the launch token
    QString text;          // program word, blank, launch token, then the options as written
};
