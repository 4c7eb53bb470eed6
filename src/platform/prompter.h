#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Every message box, confirmation and file chooser of the application goes through here, so
// tests answer them through a fake instead of a real modal dialog.
class Prompter {
public:
    virtual ~Prompter() = default;

    // A plain message box with an OK button, centred by the system. An empty title is kept
    // empty.
    virtual void message(const QString& text, const QString& title = {}) = 0;
    // An information box with the single button Yes, placed 310 right of and 150 below the
    // main window's top-left corner. `detail`, when given, says why, below the fixed text.
    virtual void information(const QString& text, const QString& detail = {}) = 0;
    // Which button Return presses in a confirmation.
    enum class Default { Yes, No };
    // A confirmation with Yes and No at the same place; true only for Yes. `detail` as above.
    virtual bool confirm(const QString& text, const QString& detail = {},
                         Default button = Default::Yes) = 0;
    // The error box that reports a failed conversion of a text to a number (and any other
    // error that ends a handler).
    virtual void error(const QString& text) = 0;

    // Existing files chosen in the file dialog; empty when cancelled.
    virtual QStringList openFiles(const QString& title, const QString& filter,
                                  const QString& folder) = 0;
    // An existing folder chosen in the folder dialog; empty when cancelled.
    virtual QString existingFolder(const QString& title, const QString& folder) = 0;
};
