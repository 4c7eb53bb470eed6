#pragma once

#include "platform/prompter.h"

#include <QStringList>

// The prompter of the command line: nobody is there to answer, so every question is answered
// No, and what the window would show in a box is kept for the caller to report.
class ConsolePrompter final : public Prompter {
public:
    void message(const QString& text, const QString& = {}) override { messages_ << text; }
    void information(const QString& text, const QString& detail = {}) override {
        messages_ << (detail.isEmpty() ? text : text + QStringLiteral(" ") + detail);
    }
    bool confirm(const QString& text, const QString& = {}, Default = Default::Yes) override {
        messages_ << text;
        return false;
    }
    void error(const QString& text) override { messages_ << text; }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString existingFolder(const QString&, const QString&) override { return {}; }

    // What was said since the last call.
    QStringList takeMessages() {
        QStringList taken = messages_;
        messages_.clear();
        return taken;
    }

private:
    QStringList messages_;
};
