#pragma once

#include <QString>
#include <QStringList>

// The folder the Add dialog opens in: the one its files were last chosen from, kept across
// starts in the user's settings file, while it still exists; else the home folder (never the
// folder the program happened to be started from).
QString addDialogFolder(const QString& settingsIni, const QString& home);

// Keeps the folder of the first of `chosen` for the next Add dialog. False when the settings
// file could not be written.
bool keepAddFolder(const QString& settingsIni, const QStringList& chosen);
