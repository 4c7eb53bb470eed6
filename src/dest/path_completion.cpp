/*
 * Suggests a destination from the history without touching the text box itself: the caller gets
 * the entry and the selection to show.
 */
#include "dest/path_completion.h"

std::optional<PathCompletion> completePath(const QStringList& history, const QString& text,
                                           int caret) {
    const QString prefix = text.left(qMax(0, caret));
    if (prefix.isEmpty()) {
        return std::nullopt;
    }
    const QString upperPrefix = prefix.toUpper();
    for (const QString& entry : history) {
        if (entry.toUpper().startsWith(upperPrefix) &&
            QString::compare(entry, prefix, Qt::CaseInsensitive) > 0) {
            // Typing "/ho" with "/home" in the history gives caret 3 and selection 2.
            const int at = static_cast<int>(prefix.size());
            return PathCompletion{entry, at, qMax(0, static_cast<int>(entry.size()) - at)};
        }
    }
    return std::nullopt;
}
