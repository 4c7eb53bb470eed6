#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command-line face: `Movaro --convert [options] FILE...` and its siblings. What the
// options say, checked; nothing is done here.
struct CliOptions {
    enum class Action { Convert, ListProfiles, Help, Version };
    Action action = Action::Convert;
    QString profile;      // as the profile box lists it; empty: the first
    int videoQuality = 1; // 0 High, 1 Normal, 2 Low
    int audioQuality = 1;
    QString destination;             // empty: the window's default destination
    QString start;                   // "hh:mm:ss", empty: from the beginning
    QString length;                  // "hh:mm:ss", empty: to the end
    std::optional<int> zoom;         // 0 Full Screen, 1 Keep Original, 2 16:9, 3 4:3
    std::optional<QStringList> crop; // top, left, right, bottom
    std::optional<int> volume;
    int jobs = 0; // files at once; 0: chosen by the program
    bool overwrite = false;
    bool noCover = false; // --no-cover: no cover picture in the outputs, whatever the profile says
    bool copy = true;     // --no-copy: every stream is encoded, even one that already fits
    bool json = false;
    QStringList files;
};

struct CliParse {
    std::optional<CliOptions> options;
    QString error; // which option and why, when `options` is empty
};

// True when the arguments (without the program word) ask for the command-line face.
bool wantsCommandLine(const QStringList& arguments);

// Reads the arguments that follow the program word.
CliParse parseCliOptions(const QStringList& arguments);

// The text of --help.
QString cliHelpText();
