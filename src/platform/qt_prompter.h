#pragma once

#include "platform/prompter.h"

#include <QPointer>
#include <QWidget>

// Real dialogs, owned by the main window.
class QtPrompter final : public Prompter {
public:
    explicit QtPrompter(QWidget* mainWindow);

    // Boxes shown before the main window exists have no owner.
    void setMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }

    void message(const QString& text, const QString& title = {}) override;
    void information(const QString& text, const QString& detail = {}) override;
    bool confirm(const QString& text, const QString& detail = {},
                 Default button = Default::Yes) override;
    void error(const QString& text) override;
    QStringList openFiles(const QString& title, const QString& filter,
                          const QString& folder) override;
    QString existingFolder(const QString& title, const QString& folder) override;

private:
    QPointer<QWidget> mainWindow_;
};
