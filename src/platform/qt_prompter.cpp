/*
 * Shows each prompt as a modal Qt dialog over the main window and returns once the user has
 * answered. The message boxes convert the line ends of their main text and run exec();
 * information() and confirm() also place themselves by the main window's corner. The file choosers
 * use Qt's static functions.
 */
#include "platform/qt_prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// Confirmation and information boxes stand at this offset from the main window's corner.
constexpr int BoxOffsetX = 310;
constexpr int BoxOffsetY = 150;

// The texts carry Windows line ends; a box shows a line break for each "\r\n".
QString shown(const QString& text) {
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

} // namespace

QtPrompter::QtPrompter(QWidget* mainWindow)
    : mainWindow_(mainWindow) {}

void QtPrompter::message(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, shown(text), QMessageBox::Ok, mainWindow_);
    box.exec();
}

void QtPrompter::information(const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::Information, QString(), shown(text), QMessageBox::Yes,
                    mainWindow_);
    // The detail is shown as given, without the line-end change made to the main text.
    box.setInformativeText(detail);
    // The QPointer reads as null before a window is set and after it is destroyed; the box then
    // keeps the place Qt gives it.
    if (mainWindow_ != nullptr) {
        box.move(mainWindow_->pos() + QPoint(BoxOffsetX, BoxOffsetY));
    }
    box.exec();
}

bool QtPrompter::confirm(const QString& text, const QString& detail, Default button) {
    QMessageBox box(QMessageBox::Question, QString(), shown(text),
                    QMessageBox::Yes | QMessageBox::No, mainWindow_);
    box.setInformativeText(detail);
    box.setDefaultButton(button == Default::No ? QMessageBox::No : QMessageBox::Yes);
    if (mainWindow_ != nullptr) {
        // With the main window at (100, 50) the box goes to (410, 200).
        box.move(mainWindow_->pos() + QPoint(BoxOffsetX, BoxOffsetY));
    }
    return box.exec() == QMessageBox::Yes;
}

void QtPrompter::error(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), shown(text),
                    QMessageBox::Ok, mainWindow_);
    box.exec();
}

QStringList QtPrompter::openFiles(const QString& title, const QString& filter,
                                  const QString& folder) {
    // Qt takes the folder before the filter, the reverse of this method's own order.
    return QFileDialog::getOpenFileNames(mainWindow_, title, folder, filter);
}

QString QtPrompter::existingFolder(const QString& title, const QString& folder) {
    return QFileDialog::getExistingDirectory(mainWindow_, title, folder);
}
