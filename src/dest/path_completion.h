#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What completion shows: the whole entry, with the part after the caret selected so that the
// next typed character replaces it.
struct PathCompletion final {
    QString text;
    int caret = 0;           // the caret stays where it was
    int selectionLength = 0; // characters selected after the caret
};

// Completion of the destination text from the sorted history: the first entry that begins
// with the text before the caret (compared in upper case) and is longer than it. Nothing for
// an empty prefix or when no entry matches.
std::optional<PathCompletion> completePath(const QStringList& history, const QString& text,
                                           int caret);
